// The program on a real X server (Xvfb): it chooses the window by itself,
// and a person's drag and End, sent by xdotool through the server, save
// the fragment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::on_path;
using testing_support::TempDir;

// A child process; stdout and stderr go to `log`.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& log, int keep_fd = -1) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setsid();
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  if (::chdir(cwd.c_str()) != 0) ::_exit(127);
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The exit status, or -1 when the process had to be killed after `seconds`.
int wait_for(pid_t pid, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int w = 0;
  while (::waitpid(pid, &w, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &w, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X server of its own, on the first free display it finds.
class Xvfb {
 public:
  explicit Xvfb(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp"},
                 {}, folder, folder + "/xvfb.log", fds[1]);
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[32] = {};
    if (::poll(&p, 1, 15000) > 0 && ::read(fds[0], buf, sizeof buf - 1) > 0)
      display_ = std::string(":").append(std::to_string(std::atoi(buf)));
    ::close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait_for(pid_, 10);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// xdotool against the test's server; its output.
std::string xdotool(const std::string& display, const std::string& args, int* status = nullptr) {
  std::string command = "DISPLAY=" + display + " timeout 20 xdotool " + args + " 2>&1";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[256];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int w = p ? ::pclose(p) : -1;
  if (status) *status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return out;
}

void settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST(Xvfb, APersonsDragAndEndInTheWindowSaveTheFragment) {
  if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are not here";
  TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("small.gif"));
  Xvfb x(dir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(dir.file("xvfb.log"));
  // libdbus, which SDL loads on X, keeps a buffer to the end of the process.
  std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\n";
  pid_t snipora = spawn({testing_support::snipora_binary(), "small", "part"},
                        {"DISPLAY=" + x.display(), "SNIPORA_CONSOLE=stderr",
                         "LSAN_OPTIONS=suppressions=" + dir.file("lsan.supp")},
                        dir.path(), dir.file("snipora.log"));
  int status = 0;
  std::string window = xdotool(x.display(), "search --sync --name 'small - Snipora'", &status);
  ASSERT_EQ(status, 0) << window << read_text(dir.file("snipora.log"));
  window = window.substr(0, window.find('\n'));
  std::string geometry = xdotool(x.display(), "getwindowgeometry --shell " + window);
  size_t at = geometry.find("WIDTH=");
  ASSERT_NE(at, std::string::npos) << geometry;
  int scale = std::atoi(geometry.c_str() + at + 6) / 640;
  ASSERT_GE(scale, 1) << geometry;

  // From (20, 30) to (119, 79) in the driver's coordinates: 100 x 50.
  auto move = [&](int x_, int y_) {
    xdotool(x.display(), "mousemove --window " + window + " " + std::to_string(x_ * scale) + " " +
                             std::to_string(y_ * scale));
    settle();
  };
  move(20, 30);
  xdotool(x.display(), "mousedown 1");
  settle();
  move(70, 55);
  move(119, 79);
  xdotool(x.display(), "mouseup 1");
  settle();
  xdotool(x.display(), "key End");
  status = wait_for(snipora, 30);
  EXPECT_EQ(status, 0) << read_text(dir.file("snipora.log"));
  auto saved = testing_support::read_file(dir.file("part.gif"));
  ASSERT_GE(saved.size(), 10u) << read_text(dir.file("snipora.log"));
  EXPECT_EQ(saved[6] | saved[7] << 8, 100);
  EXPECT_EQ(saved[8] | saved[9] << 8, 50);
}

// A tmux server of the test's own: its pane is the terminal that starts
// Snipora and into which a person types.
class Tmux {
 public:
  explicit Tmux(const std::string& folder) : socket_(folder + "/tmux.sock") {}
  ~Tmux() { run("kill-server"); }
  std::string run(const std::string& args) {
    int status = -1;
    std::string out =
        testing_support::run_shell("tmux -S '" + socket_ + "' " + args + " 2>&1", &status);
    return out.substr(0, out.find_last_not_of('\n') + 1);
  }

 private:
  std::string socket_;
};

bool wait_until(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(Xvfb, TheTerminalsKeysReachAPcWhoseWindowShowsNothingAndItsModesComeBack) {
  if (!on_path("Xvfb") || !on_path("tmux")) GTEST_SKIP() << "Xvfb and tmux are not here";
  TempDir xdir;
  Xvfb x(xdir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(xdir.file("xvfb.log"));
  struct Case {
    const char* way;
    const char* keys;  // typed in the terminal, or null for `signal`
    int signal;        // sent to Snipora, or 0 for neither: the run ends by itself
    int status;        // as the shell sees it
  };
  const Case cases[] = {
      {"Esc", "Escape", 0, 0},
      {"End without a selection: nothing saved", "End", 0, 5},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT},
      {"a fatal error: the picture cut short in its image data", nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempDir dir;
    auto small = testing_support::read_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif");
    bool ends_by_itself = !c.keys && !c.signal;
    if (ends_by_itself) small.resize(2000);
    testing_support::write_file(dir.file("small.gif"), small);
    std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\n";
    // A Hercules switch on a VGA: the window never opens, only the terminal is left.
    std::ofstream(dir.file("run.sh"))
        << "cd '" << dir.path() << "'\nstty -g >before\n"
        << "DISPLAY=" << x.display()
        << " SNIPORA_ADAPTER=vga SNIPORA_CONSOLE=stderr LSAN_OPTIONS=suppressions=lsan.supp '"
        << testing_support::snipora_binary() << "' small part /HER 2>snipora.log\n"
        << "echo $? >status.tmp\nstty -g >after\nmv status.tmp status\n";
    Tmux tmux(dir.path());
    tmux.run("new-session -d -x 100 -y 30 \"sh '" + dir.file("run.sh") + "'\"");
    std::string pane_tty = tmux.run("display -p '#{pane_tty}'");
    std::string shell_pid = tmux.run("display -p '#{pane_pid}'");
    int status = -1;
    // Snipora holds the terminal and has shown the picture, for all it knows.
    ASSERT_TRUE(
        ends_by_itself ||
        wait_until(
            [&] {
              std::string modes = testing_support::run_shell("stty -g -F " + pane_tty, &status);
              std::string before = read_text(dir.file("before"));
              return !before.empty() && modes != before &&
                     read_text(dir.file("snipora.log")).find("Dithering") != std::string::npos;
            },
            30))
        << read_text(dir.file("snipora.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (c.keys) {
      tmux.run(std::string("send-keys ") + c.keys);
    } else if (c.signal) {
      int pid = std::atoi(testing_support::run_shell("pgrep -P " + shell_pid, &status).c_str());
      ASSERT_GT(pid, 0);
      ::kill(pid, c.signal);
    }
    ASSERT_TRUE(wait_until([&] { return testing_support::file_exists(dir.file("status")); }, 30))
        << read_text(dir.file("snipora.log"));
    EXPECT_EQ(std::atoi(read_text(dir.file("status")).c_str()), c.status)
        << read_text(dir.file("snipora.log"));
    EXPECT_EQ(read_text(dir.file("after")), read_text(dir.file("before")));
  }
}

}  // namespace
