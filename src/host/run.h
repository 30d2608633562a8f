// One run of Snipora, the same in every edition: the machine the settings
// ask for, and the run's ending.
#pragma once

#include "host/settings.h"
#include "pc/machine.h"

namespace host {

// The machine's adapter, mouse, memory and drive C: from the settings; the
// edition adds where the output goes.
pc::Config machine_config(const Settings& settings);

// Runs the program on `m` to its exit status, then ends it as DOS would and
// lets the front ends go (the caller still owns them).
int run_program(pc::Machine& m, int argc, char** argv);

}  // namespace host
