/*
 * Runs a child on a pseudo-terminal and gathers what comes back over two channels: terminal bytes,
 * kept raw and also fed to the screen model, and a pipe of text lines. Reading happens just inside
 * pump, which the waiting calls repeat, so the screen and the reports stand still between waits.
 * The body built at the end puts one more process between the session and the program; it outlives
 * the program to compare the terminal modes and report the exit code.
 */
#include "terminal/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/run_program.h"

namespace terminal_test {

namespace {
int elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - since)
                              .count());
}

// Compared field by field, since a memcmp of the whole struct would also take in any padding.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
}  // namespace

PtySession::PtySession(int columns, int rows, const std::function<int(int)>& body)
    : screen(columns, rows) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  // The child leaves by _exit, so the exit handlers and buffers copied from the parent don't run
  // or flush twice.
  if (pid_ == 0) {
    ::close(pipe_fds[0]);
    ::_exit(body(pipe_fds[1]));
  }
  ::close(pipe_fds[1]);
  // The parent's write end is closed by now, so a read here gives 0 once the child's side has let
  // go of the pipe.
  report_ = pipe_fds[0];
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (report_ >= 0) ::close(report_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtySession::resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  screen = Screen(columns, rows);
}

void PtySession::pump(int timeout_ms) {
  // poll skips negative descriptors, so a side already closed and set to -1 drops out and its
  // revents stay 0.
  pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return;
  char buf[8192];
  // A hang-up can arrive with bytes still unread, so the side is closed when a read yields
  // nothing, not on POLLHUP itself.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
      screen.feed(std::string_view(buf, static_cast<size_t>(n)));
    } else {
      ::close(master_);  // the child's side is closed
      master_ = -1;
    }
  }
  if (fds[1].revents & (POLLIN | POLLHUP)) {
    ssize_t n = ::read(report_, buf, sizeof buf);
    if (n > 0) {
      partial_.append(buf, static_cast<size_t>(n));
      size_t nl;
      // A read may end mid-line: "pid 12\nexi" adds the report "pid 12" and keeps "exi" for the
      // next read.
      while ((nl = partial_.find('\n')) != std::string::npos) {
        reports.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    } else {
      ::close(report_);
      report_ = -1;
    }
  }
}

bool PtySession::wait_for(const std::function<bool()>& done, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    int left = timeout_ms - elapsed_ms(start);
    // With both sides closed nothing more can arrive, so the wait fails without using up its time.
    if (left <= 0 || (master_ < 0 && report_ < 0)) return false;
    // Short slices let `done` be asked again even when it depends on something other than output,
    // such as a file.
    pump(std::min(left, 50));
  }
  return true;
}

bool PtySession::reported(const std::string& line) const {
  return std::find(reports.begin(), reports.end(), line) != reports.end();
}

bool PtySession::wait_for_report(const std::string& line, int timeout_ms) {
  return wait_for([&] { return reported(line); }, timeout_ms);
}

int PtySession::finish(int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (elapsed_ms(start) > timeout_ms) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    // Reading goes on during the wait: a child that filled the terminal's buffer would block in
    // its write and never end.
    pump(20);
  }
  // The child is reaped, so the destructor must not signal a number that may now belong to another
  // process.
  pid_ = -1;
  while (master_ >= 0 || report_ >= 0) pump(100);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::function<int(int)> snipora_on_pty(const std::vector<std::string>& args,
                                       const std::map<std::string, std::string>& env,
                                       const std::string& cwd) {
  return [=](int report) {
    std::map<std::string, std::string> all = {{"SNIPORA_DISPLAY", "terminal"},
                                              {"TERM", "xterm-256color"}};
    if (const char* path = ::getenv("PATH")) all["PATH"] = path;
    // Applied last, so an entry in `env` replaces the default of the same name, PATH included.
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envs;
    for (const auto& [k, v] : all) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken once `envs` is complete, as a growing vector would move its strings and
    // leave them dangling.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = testing_support::snipora_binary();
    std::vector<std::string> copy = args;
    std::vector<char*> argv{bin.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    termios before{}, after{};
    ::tcgetattr(STDIN_FILENO, &before);
    // Ctrl+C on the terminal signals the whole foreground group: only the
    // program is to take it.
    ::signal(SIGINT, SIG_IGN);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGINT, SIG_DFL);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execve(bin.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::dprintf(report, "pid %d\n", static_cast<int>(pid));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::tcgetattr(STDIN_FILENO, &after);
    // Death by SIGTERM (15) is reported as 143, as a shell would.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::dprintf(report, "exit %d modes %s\n", code, same_modes(before, after) ? "kept" : "changed");
    // This status is the go-between's own; the program's code travels in the "exit" line.
    return 0;
  };
}

}  // namespace terminal_test
