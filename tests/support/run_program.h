// Runs the built snipora as a process, the way a person or a script would.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;
  std::string console;  // the text screen (SNIPORA_CONSOLE=stderr)
  std::string output;   // standard output
  long max_rss_kb = 0;  // the process's peak resident memory
};

// `env` adds to a clean environment with SNIPORA_CONSOLE=stderr and
// SNIPORA_DISPLAY=none; `cwd` is the process's folder. Killed after
// `timeout_s` seconds (then status is -1).
RunResult run_snipora(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& cwd,
                      int timeout_s = 60);

// The path of the built program.
std::string snipora_binary();

}  // namespace testing_support
