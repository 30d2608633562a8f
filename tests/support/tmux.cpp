/*
 * Runs tmux commands through the shell on a private socket, and polls for conditions that a
 * terminal reaches in its own time.
 */
#include "support/tmux.h"

#include <chrono>
#include <thread>

#include "support/run_program.h"

namespace testing_support {

std::string Tmux::run(const std::string& args) {
  int status = -1;
  std::string out = run_shell("tmux -S '" + socket_ + "' " + args + " 2>&1", &status);
  // For empty or all-newline output the search gives npos, and npos + 1 is 0: an empty string.
  return out.substr(0, out.find_last_not_of('\n') + 1);
}

bool wait_until(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the clock, so it is tried at least once even with 0 seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace testing_support
