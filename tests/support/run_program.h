// Runs the built snipora as a process, the way a person or a script would.
#pragma once
#include <functional>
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

// How else to run it: under another command (strace ...) that takes the
// program's command line after its own; as another user; and with
// `meanwhile` called on a thread of its own with the program's process id
// while it runs.
struct RunHow {
  std::vector<std::string> under;
  unsigned uid = 0;  // 0: as the test
  std::function<void(int pid)> meanwhile;
};
RunResult run_snipora(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& cwd,
                      const RunHow& how, int timeout_s = 60);

// The process's state letter from /proc ('S' asleep, 't' stopped, ...), or
// 0 when it has ended.
char process_state(int pid);

// The path of the built program.
std::string snipora_binary();

// Runs a shell command line; its standard output, and its exit status in
// `status` (-1 when it did not exit).
std::string run_shell(const std::string& command, int* status);

// The corners of the fragment that the console's "Saving fragment
// (x0,y0)-(x1,y1)" names, the first such message; false when there is none.
struct Corners {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool saved_corners(const std::string& console, Corners* out);

// Whether a program of that name is on the PATH.
bool on_path(const std::string& tool);

}  // namespace testing_support
