// A child process on a pseudo-terminal of its own, and the parent's side of
// it: what the child draws, read into a Screen, and lines it reports.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen.h"

namespace terminal_test {

class PtySession {
 public:
  // `body` runs in the child, whose controlling terminal is a new pty of
  // columns x rows; it may write lines to `report`; its result is the exit status.
  PtySession(int columns, int rows, const std::function<int(int report)>& body);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // The terminal takes a new size (the child gets SIGWINCH); `screen` starts afresh.
  void resize(int columns, int rows);
  // Reads the terminal and the reports until `done` holds; false after timeout_ms.
  bool wait_for(const std::function<bool()>& done, int timeout_ms = 20000);
  bool wait_for_report(const std::string& line, int timeout_ms = 20000);
  // Waits for the child to end (killed after timeout_ms): its exit status, or -1.
  int finish(int timeout_ms = 60000);
  bool reported(const std::string& line) const;

  Screen screen;
  std::string output;                // all the child wrote to the terminal
  std::vector<std::string> reports;  // lines from the report pipe

 private:
  void pump(int timeout_ms);
  int master_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  std::string partial_;
};

// A body that runs the built program on the pty (SNIPORA_DISPLAY=terminal and
// `env` over a clean environment, in folder `cwd`) and reports "pid N" at its
// start and "exit S modes kept|changed" at its end (S 128 + n for signal n):
// whether the terminal's modes were as before.
std::function<int(int)> snipora_on_pty(const std::vector<std::string>& args,
                                       const std::map<std::string, std::string>& env,
                                       const std::string& cwd);

}  // namespace terminal_test
