// What the host answers on the command line itself, before the PC boots:
// --help, --version, and options it does not know.
#pragma once
#include <optional>
#include <vector>

#include "pc/machine.h"

namespace host {

// The exit status when the command line is the host's to answer (help,
// version, an unknown option such as -x or --bogus in the names' places),
// after writing the answer; nullopt when the arguments go to the program,
// as `program` holds them: argv without a "--" that ends the options.
std::optional<int> answer_host_options(int argc, char** argv, std::vector<char*>* program);

// One line on standard error for each argument after the two names that the
// program will not understand and so ignores, naming for a switch the
// adapter the program will find instead.
void note_unknown_switch(const std::vector<char*>& args, pc::AdapterKind machine_adapter);

}  // namespace host
