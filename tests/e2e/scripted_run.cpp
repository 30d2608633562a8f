/*
 * Feeds the script to snipora_main through an in-memory file and folds its two ways of ending, a
 * return value or a thrown ProgramExit, into one status. The console and output text are copied
 * out while the local machine still exists.
 */
#include "e2e/scripted_run.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "control/startup.h"
#include "host/script.h"
#include "support/test_machine.h"

namespace testing_support {

ScriptedRun run_scripted(pc::Config config, const std::string& script,
                         const std::vector<std::string>& args,
                         const std::function<void()>& before) {
  ScriptedRun run;
  // The script as a file in memory, read as the program reads one.
  int fd = ::memfd_create("script", MFD_CLOEXEC);
  EXPECT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::lseek(fd, 0, SEEK_SET);
  host::Script frontend(fd);
  config.machine_time = true;
  TestMachine tm(config);
  tm.m.add_frontend(&frontend);
  if (before) before();
  // argv points into these strings, so the copy must neither grow nor go away until snipora_main
  // has ended.
  std::vector<std::string> copy = args;
  std::vector<char*> argv{const_cast<char*>("SNIPORA")};
  for (std::string& a : copy) argv.push_back(a.data());
  try {
    run.status = snipora_main(static_cast<int>(argv.size()), argv.data());
  } catch (const pc::ProgramExit& e) {
    run.status = e.status;
  }
  tm.m.end_program();
  tm.m.remove_frontend(&frontend);
  run.console = tm.console;
  run.output = tm.output;
  return run;
}

}  // namespace testing_support
