/*
 * Reads key bytes from the controlling terminal without blocking and hands them to the machine as
 * typed keys and Ctrl-Break. open_terminal_keys opens the terminal and saves its modes in
 * keys_tty, which the constructor relies on when it switches them. Each poll then drains the input
 * through the parser. The destructor, process exit and fatal signals all restore the modes through
 * give_back, which is why that state is global.
 */
#include "host/terminal/terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/signals.h"
#include "host/terminal/terminal_input.h"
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

constexpr size_t READ_CHUNK = 256;

// Safe in a signal handler and at exit; does nothing the second time.
void give_back() {
  if (!keys_tty.held) return;
  keys_tty.held = 0;
  ::tcsetattr(keys_tty.fd, TCSADRAIN, &keys_tty.saved);
}

uint64_t now_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class TerminalKeys : public pc::Frontend {
 public:
  TerminalKeys() {
    static bool registered = false;
    // The exit hook is added once per process, while the signal hook is added by each object and
    // removed by its destructor.
    if (!registered) std::atexit(give_back);
    registered = true;
    undo_on_fatal_signal(give_back);
    termios t = key_modes(keys_tty.saved);
    // Set before the modes change, so a signal arriving in between still restores them.
    keys_tty.held = 1;
    ::tcsetattr(keys_tty.fd, TCSADRAIN, &t);
  }

  ~TerminalKeys() override {
    // The modes go back while the descriptor is still open; the -1 afterwards lets
    // open_terminal_keys succeed again.
    give_back();
    forget_on_fatal_signal(give_back);
    ::close(keys_tty.fd);
    keys_tty.fd = -1;
  }

  void poll() override {
    char buf[READ_CHUNK];
    uint64_t now = now_us();
    ssize_t n;
    // The descriptor is non-blocking, so an empty queue makes read return -1 and ends the loop.
    while ((n = ::read(keys_tty.fd, buf, sizeof buf)) > 0)
      parser_.feed(std::string_view(buf, static_cast<size_t>(n)), now, &events_);
    // Runs after the reads, so waiting bytes can complete a sequence before its Esc is taken for a
    // key.
    parser_.expire(now, &events_);
    pc::Machine& m = pc::machine();
    for (const TerminalEvent& e : events_) {
      if (e.kind == TerminalEvent::key) m.input.typed(e.code, e.shift);
      if (e.kind == TerminalEvent::ctrl_break) m.input.ctrl_break();
    }
    events_.clear();
  }

 private:
  TerminalParser parser_;
  std::vector<TerminalEvent> events_;
};

}  // namespace

termios key_modes(const termios& saved) {
  termios t = saved;
  t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // With ICRNL off, Enter arrives as CR; with IXON off, Ctrl+S and Ctrl+Q arrive as bytes.
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // ISIG stays on for Ctrl+C, so the suspend character has to be disabled by itself.
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  return t;
}

std::unique_ptr<pc::Frontend> open_terminal_keys() {
  // keys_tty holds one terminal's state, so a second object is refused while one lives.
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
