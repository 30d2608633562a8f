// What the host answers on the command line itself, before the PC boots:
// --help, --version, and options it does not know.
#pragma once
#include <optional>

#include "pc/machine.h"

namespace host {

// The exit status when the command line is the host's to answer (help,
// version, an unknown option), after writing the answer; nullopt when the
// arguments go to the program.
std::optional<int> answer_host_options(int argc, char** argv);

// One line on standard error when the third argument looks like a switch
// (it starts with '/' or '-') but the program will not understand it, naming
// the adapter the program will find instead.
void note_unknown_switch(int argc, char** argv, pc::AdapterKind machine_adapter);

}  // namespace host
