#include "host/terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal_input.h"
#include "pc/machine.h"

namespace host {

namespace {

// What a signal handler needs to give the terminal back: plain data only.
struct KeysTty {
  int fd = -1;
  termios saved{};
  volatile sig_atomic_t held = 0;
};
KeysTty keys_tty;

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE,  SIGILL};
constexpr size_t FATAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];
struct sigaction old_fatal[FATAL_COUNT];
constexpr size_t READ_CHUNK = 256;

// Safe in a signal handler and at exit; does nothing the second time.
void give_back() {
  if (!keys_tty.held) return;
  keys_tty.held = 0;
  ::tcsetattr(keys_tty.fd, TCSADRAIN, &keys_tty.saved);
}

void on_fatal_signal(int sig) {
  give_back();
  for (size_t i = 0; i < FATAL_COUNT; ++i)
    if (FATAL_SIGNALS[i] == sig) ::sigaction(sig, &old_fatal[i], nullptr);
  ::raise(sig);  // delivered to the old action as this handler returns
}

uint64_t now_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Keys one at a time and unechoed. Ctrl+C still raises SIGINT, the
// machine's Ctrl-Break, so it works while the program is busy too; Ctrl+Z
// is a key, since a DOS program cannot be suspended.
class TerminalKeys : public pc::Frontend {
 public:
  TerminalKeys() {
    static bool registered = false;
    if (!registered) std::atexit(give_back);
    registered = true;
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < FATAL_COUNT; ++i) ::sigaction(FATAL_SIGNALS[i], &sa, &old_fatal[i]);
    termios t = keys_tty.saved;
    t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    keys_tty.held = 1;
    ::tcsetattr(keys_tty.fd, TCSADRAIN, &t);
  }

  ~TerminalKeys() override {
    give_back();
    for (size_t i = 0; i < FATAL_COUNT; ++i) ::sigaction(FATAL_SIGNALS[i], &old_fatal[i], nullptr);
    ::close(keys_tty.fd);
    keys_tty.fd = -1;
  }

  void poll() override {
    char buf[READ_CHUNK];
    uint64_t now = now_us();
    ssize_t n;
    while ((n = ::read(keys_tty.fd, buf, sizeof buf)) > 0)
      parser_.feed(std::string_view(buf, static_cast<size_t>(n)), now, &events_);
    parser_.expire(now, &events_);
    pc::Machine& m = pc::machine();
    for (const TerminalEvent& e : events_) {
      if (e.kind == TerminalEvent::key) m.input.key(e.code);
      if (e.kind == TerminalEvent::ctrl_break) m.input.ctrl_break();
    }
    events_.clear();
  }

 private:
  TerminalParser parser_;
  std::vector<TerminalEvent> events_;
};

}  // namespace

std::unique_ptr<pc::Frontend> open_terminal_keys() {
  if (keys_tty.fd >= 0) return nullptr;
  int fd = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // A run in the shell's background leaves the terminal to the shell.
  if (::tcgetpgrp(fd) != ::getpgrp() || ::tcgetattr(fd, &keys_tty.saved) != 0) {
    ::close(fd);
    return nullptr;
  }
  keys_tty.fd = fd;
  return std::make_unique<TerminalKeys>();
}

}  // namespace host
