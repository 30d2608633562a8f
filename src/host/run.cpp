/*
 * Copies the settings into a machine configuration, and runs the program so that a plain return
 * and a thrown pc::ProgramExit both yield a status and go through the same ending steps.
 */
#include "host/run.h"

#include "control/startup.h"

namespace host {

pc::Config machine_config(const Settings& settings) {
  pc::Config config;
  config.adapter = settings.adapter;
  config.mouse = settings.mouse;
  config.diagnostics = settings.diagnostics;
  config.ems_kb = settings.ems_kb;
  config.conv_kb = settings.conv_kb;
  config.drive_c = settings.drive_c;
  return config;
}

int run_program(pc::Machine& m, int argc, char** argv) {
  int status;
  try {
    status = snipora_main(argc, argv);
  } catch (const pc::ProgramExit& e) {
    status = e.status;
  }
  m.end_program();
  m.frontends.clear();
  return status;
}

}  // namespace host
