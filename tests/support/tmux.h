// A tmux server of a test's own, whose panes are real terminals to run the
// program in and read back.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

class Tmux {
 public:
  // The server's socket in `folder`; the server goes with the object.
  explicit Tmux(const std::string& folder) : socket_(folder + "/tmux.sock") {}
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  // tmux's output for `args` (a shell's words), without its last line end.
  std::string run(const std::string& args);

 private:
  std::string socket_;
};

// Polls `done` until it holds; false after `seconds`.
bool wait_until(const std::function<bool()>& done, int seconds);

}  // namespace testing_support
