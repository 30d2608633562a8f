#include "host/alternate_screen.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/signals.h"
#include "host/write_all.h"

namespace host {

namespace {

constexpr char ENTER[] = "\x1b[?1049h";
// Plain colours and a cursor for the lines after, then the normal screen.
constexpr char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

volatile sig_atomic_t screen_fd = -1;
std::vector<std::string> waiting;

}  // namespace

void enter_alternate_screen(int fd) {
  static bool registered = false;
  if (!registered) std::atexit(leave_alternate_screen);
  registered = true;
  screen_fd = fd;
  // Registered before any front end's: a signal gives the front end's modes
  // back first, then this screen.
  undo_on_fatal_signal(leave_alternate_screen);
  write_all(fd, {ENTER, sizeof ENTER - 1});
}

void leave_alternate_screen() {
  int fd = screen_fd;
  if (fd < 0) return;
  screen_fd = -1;
  write_all(fd, {LEAVE, sizeof LEAVE - 1});
}

bool holding_alternate_screen() {
  return screen_fd >= 0;
}

void host_line(const std::string& line) {
  if (holding_alternate_screen() && ::isatty(STDERR_FILENO))
    waiting.push_back(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<std::string> take_waiting_lines() {
  return std::exchange(waiting, {});
}

std::string last_status_lines(const pc::Console& console) {
  std::string out;
  bool begun = false;
  for (const pc::ScreenLine& line : console.lines()) {
    begun |= line.over_return;
    if (begun) out += line.text + "\r\n";
  }
  return out;
}

}  // namespace host
