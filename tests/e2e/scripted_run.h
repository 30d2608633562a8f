// Runs the whole program inside the test, on a fresh machine driven by an
// input script, so its module state can be looked at afterwards.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace testing_support {

struct ScriptedRun {
  int status = -1;
  std::string console;
  std::string output;
};

// `args` follow the program name; `before` runs on the booted machine first.
ScriptedRun run_scripted(pc::Config config, const std::string& script,
                         const std::vector<std::string>& args,
                         const std::function<void()>& before = {});

}  // namespace testing_support
