/*
 * Starts programs for the tests and collects what they print and how they end. run_snipora forks,
 * sets up the child's streams, folder and user, then drains both pipes against one deadline before
 * it reaps the process. Its optional callback runs on a second thread, which is joined before the
 * reaping so that the process id stays valid. The /proc helpers serve that callback and find the
 * real program when it runs under another command.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace testing_support {

std::string snipora_binary() {
  return SNIPORA_BINARY;
}

// Reads to end of file before pclose, which waits for the command: one still writing into a full
// pipe could not finish. Standard error is not captured unless the command redirects it.
std::string run_shell(const std::string& command, int* status) {
  std::string out;
  *status = -1;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int w = ::pclose(p);
  *status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return out;
}

// All four numbers must parse. A message cut short gives false, though `out` may already be partly
// overwritten.
bool saved_corners(const std::string& console, Corners* out) {
  size_t at = console.find("Saving fragment (");
  return at != std::string::npos &&
         std::sscanf(console.c_str() + at, "Saving fragment (%d,%d)-(%d,%d)", &out->x0, &out->y0,
                     &out->x1, &out->y1) == 4;
}

bool on_path(const std::string& tool) {
  int status = -1;
  run_shell("command -v '" + tool + "' >/dev/null 2>&1", &status);
  return status == 0;
}

// A zombie counts as ended: it has exited and only waits to be reaped, which run_snipora does
// after its helper thread is done.
char process_state(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The name in parentheses may itself hold spaces or parentheses, so the last ')' is the one that
  // counts: in "12 (a) b) S 1" the state is two characters after it.
  size_t paren = stat.rfind(')');
  char state = paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
  return state == 'Z' ? 0 : state;
}

namespace {

// The child of `pid` that runs the program, once there is one (0 if `pid`
// ends first).
int program_under(int pid) {
  // Polls the kernel's list of direct children. The name is checked because a freshly forked child
  // still bears its parent's name until it executes the program.
  std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  while (process_state(pid) != 0) {
    std::ifstream in(children);
    for (int child = 0; in >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      if (comm >> name && name == "snipora") return child;
    }
    ::usleep(1000);
  }
  return 0;
}

}  // namespace

RunResult run_snipora(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& cwd,
                      int timeout_s) {
  return run_snipora(args, env, cwd, RunHow{}, timeout_s);
}

RunResult run_snipora(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& cwd,
                      const RunHow& how, int timeout_s) {
  int out[2], err[2];
  RunResult result;
  // With O_CLOEXEC the original pipe ends vanish when the program starts, leaving it only the dup2
  // copies. End of file then arrives once those are closed.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  // Only PATH is inherited from the test. `env` is applied last, so a test can override any of
  // these defaults.
  std::map<std::string, std::string> all = {{"SNIPORA_CONSOLE", "stderr"},
                                            {"SNIPORA_DISPLAY", "none"}};
  if (const char* path = ::getenv("PATH")) all["PATH"] = path;
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envs;
  for (const auto& [k, v] : all) envs.push_back(k + "=" + v);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: the console goes where it is told
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Opened while still the test's user: another user may not reach the
    // build folder (a clone in a private folder), only run the file.
    int program = how.uid != 0 && how.under.empty()
                      ? ::open(snipora_binary().c_str(), O_RDONLY | O_CLOEXEC)
                      : -1;
    // The group goes first, since after setuid the process no longer has the right to change it.
    // The uid doubles as group id.
    if (how.uid != 0 && (::setgid(how.uid) != 0 || ::setuid(how.uid) != 0)) ::_exit(127);
    std::vector<std::string> copy = how.under;
    copy.push_back(snipora_binary());
    copy.insert(copy.end(), args.begin(), args.end());
    std::string bin = copy[0];
    std::vector<char*> argv;
    // Pointers are taken only once `copy` is complete, as a growing vector may move its strings.
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Returns only on failure; the start by path is then tried, and 127 reports that nothing could
    // be run.
    if (program >= 0) ::fexecve(program, argv.data(), envp.data());
    ::execvpe(bin.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // A thread of its own, because this one must keep emptying the pipes or the program could block
  // on a full one. It may borrow `how` by reference as it is joined before the return.
  std::thread meanwhile;
  if (how.meanwhile)
    meanwhile =
        std::thread([&how, pid] { how.meanwhile(how.under.empty() ? pid : program_under(pid)); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  bool killed = false;
  while (open_fds > 0) {
    // Recomputed each round, so the timeout covers the whole run however often output arrives.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (::poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed stream has fd -1, which poll skips. POLLHUP is read as well, since output may
      // remain in the pipe after the writer has gone.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.output : result.console).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  // Joined before wait4: until the process is reaped its id cannot be given to another, so the
  // callback never looks at a stranger.
  if (meanwhile.joinable()) meanwhile.join();
  int wstatus = 0;
  rusage usage{};
  ::wait4(pid, &wstatus, 0, &usage);
  result.max_rss_kb = usage.ru_maxrss;
  // A run past its deadline gives -1 even if the program managed to exit just before the kill.
  result.status = !killed && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

}  // namespace testing_support
