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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

using testing_support::on_path;
using testing_support::TempDir;
using testing_support::Tmux;
using testing_support::wait_until;

// A child in a process group of its own, with only PATH and `env` in its
// environment; stdout and stderr go to `log`. The group is killed however
// the test ends, so a failed check leaves nothing running.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& cwd, const std::string& log, int keep_fd = -1) {
    std::string path = std::string("PATH=") + (::getenv("PATH") ? ::getenv("PATH") : "");
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setsid();
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::clearenv();
    ::putenv(path.data());
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status, or -1 when the process had to be killed after `seconds`.
  int wait(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int w = 0;
    while (::waitpid(pid_, &w, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &w, 0);
        reaped_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reaped_ = true;
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  // Asks it to end and waits for it.
  void stop(int seconds) {
    ::kill(-pid_, SIGTERM);
    wait(seconds);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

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
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, folder, folder + "/xvfb.log", fds[1]);
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[32] = {};
    if (::poll(&p, 1, 15000) > 0 && ::read(fds[0], buf, sizeof buf - 1) > 0)
      display_ = std::string(":").append(std::to_string(std::atoi(buf)));
    ::close(fds[0]);
  }
  ~Xvfb() {
    if (server_) server_->stop(10);
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Process> server_;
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

// libdbus, which SDL loads on X, keeps a buffer to the end of the process.
std::string lsan_options(const TempDir& dir) {
  std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\n";
  return "LSAN_OPTIONS=suppressions=" + dir.file("lsan.supp");
}

// Snipora on `small.gif` in `dir`, choosing its display by itself.
std::unique_ptr<Process> start_on_desktop(const TempDir& dir, const std::string& display) {
  return std::make_unique<Process>(
      std::vector<std::string>{testing_support::snipora_binary(), "small", "part"},
      std::vector<std::string>{"DISPLAY=" + display, "SNIPORA_CONSOLE=stderr", lsan_options(dir)},
      dir.path(), dir.file("snipora.log"));
}

// The window's id once it is mapped; empty when none came.
std::string window_of(const std::string& display) {
  int status = 0;
  std::string window =
      xdotool(display, "search --sync --onlyvisible --name 'small - Snipora'", &status);
  return status == 0 ? window.substr(0, window.find('\n')) : "";
}

std::string repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += " " + key;
  return keys;
}

// From (20, 30) to (119, 79) in the driver's coordinates: 100 x 50, by the
// mouse or by the keys alone, starting from the top-left corner.
TEST(Xvfb, APersonsSelectionByMouseOrByKeysAndEndSaveTheFragment) {
  if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are not here";
  TempDir xdir;
  Xvfb x(xdir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(xdir.file("xvfb.log"));
  std::vector<uint8_t> by_mouse;
  for (bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "by keys" : "by mouse");
    TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                               dir.file("small.gif"));
    // The mouse out of the way, off where the window opens.
    if (keys) xdotool(x.display(), "mousemove 0 0");
    std::unique_ptr<Process> snipora = start_on_desktop(dir, x.display());
    std::string window = window_of(x.display());
    ASSERT_FALSE(window.empty()) << read_text(dir.file("snipora.log"));
    std::string geometry = xdotool(x.display(), "getwindowgeometry --shell " + window);
    size_t at = geometry.find("WIDTH=");
    ASSERT_NE(at, std::string::npos) << geometry;
    int scale = std::atoi(geometry.c_str() + at + 6) / 640;
    ASSERT_GE(scale, 1) << geometry;
    if (keys) {
      xdotool(x.display(), "windowfocus --sync " + window);
      settle();
      // The driver holds the pointer at the corner however far it is pushed.
      xdotool(x.display(), "key --delay 5" + repeated("shift+Left", 90) + repeated("shift+Up", 70) +
                               repeated("shift+Right", 2) + repeated("Right", 4) +
                               repeated("shift+Down", 3) + repeated("Down", 6) + " space" +
                               repeated("shift+Right", 12) + repeated("Right", 3) +
                               repeated("shift+Down", 6) + " Down space");
    } else {
      auto move = [&](int x_, int y_) {
        xdotool(x.display(), "mousemove --window " + window + " " + std::to_string(x_ * scale) +
                                 " " + std::to_string(y_ * scale));
        settle();
      };
      // The title leads with the numbers: the pointer's place, then the
      // selection as it is dragged and as it is kept.
      auto title_starts = [&](const std::string& numbers) {
        EXPECT_TRUE(wait_until(
            [&] { return xdotool(x.display(), "getwindowname " + window).starts_with(numbers); },
            10))
            << xdotool(x.display(), "getwindowname " + window);
      };
      move(20, 30);
      title_starts("(20,30) - small - Snipora");
      xdotool(x.display(), "mousedown 1");
      settle();
      move(70, 55);
      title_starts("(20,30)-(70,55)  51 x 26 - small");
      move(119, 79);
      xdotool(x.display(), "mouseup 1");
      title_starts("(20,30)-(119,79)  100 x 50 - small");
    }
    settle();
    xdotool(x.display(), "key End");
    EXPECT_EQ(snipora->wait(30), 0) << read_text(dir.file("snipora.log"));
    auto saved = testing_support::read_file(dir.file("part.gif"));
    ASSERT_GE(saved.size(), 10u) << read_text(dir.file("snipora.log"));
    EXPECT_EQ(saved[6] | saved[7] << 8, 100);
    EXPECT_EQ(saved[8] | saved[9] << 8, 50);
    if (keys)
      EXPECT_EQ(saved, by_mouse);
    else
      by_mouse = saved;
  }
}

// SDL falls back on a driver that shows nothing when it cannot reach the
// desktop (the server resetting as the desktop check let go of it): every
// run opens a window a person sees.
TEST(Xvfb, EveryRunOnADesktopOpensAWindowAPersonSees) {
  if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("xwininfo"))
    GTEST_SKIP() << "Xvfb, xdotool and xwininfo are not here";
  TempDir xdir;
  Xvfb x(xdir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(xdir.file("xvfb.log"));
  TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("small.gif"));
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::unique_ptr<Process> snipora = start_on_desktop(dir, x.display());
    // No other client meanwhile: a server whose last client leaves resets,
    // and refuses a program that connects again too soon.
    ASSERT_TRUE(wait_until(
        [&] { return read_text(dir.file("snipora.log")).find("Dithering") != std::string::npos; },
        30));
    std::string window = window_of(x.display());
    ASSERT_FALSE(window.empty()) << read_text(dir.file("snipora.log"));
    int status = -1;
    std::string info = testing_support::run_shell(
        "DISPLAY=" + x.display() + " xwininfo -id " + window + " 2>&1", &status);
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    xdotool(x.display(), "windowfocus --sync " + window + " key Escape");
    EXPECT_EQ(snipora->wait(30), 0) << read_text(dir.file("snipora.log"));
  }
}

TEST(Xvfb, AWindowNobodyCouldSeeEndsTheRunWithItsReason) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not here";
  TempDir xdir;
  Xvfb x(xdir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(xdir.file("xvfb.log"));
  const std::string dead = ":5999";  // no server there
  struct Case {
    const char* way;
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {"a window without DISPLAY", {"SNIPORA_DISPLAY=window"}, "(DISPLAY is not set)"},
      {"a window on a server that is not there",
       {"SNIPORA_DISPLAY=window", "DISPLAY=" + dead},
       "(DISPLAY=:5999 does not answer)"},
      {"a window on SDL's offscreen driver",
       {"SNIPORA_DISPLAY=window", "DISPLAY=" + x.display(), "SDL_VIDEODRIVER=offscreen"},
       "offscreen video driver shows nothing"},
      // Neither window nor terminal (no controlling terminal): no screen at all.
      {"any display, the server not there", {"DISPLAY=" + dead}, "there is no screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                               dir.file("small.gif"));
    std::vector<std::string> env = c.env;
    env.push_back("SNIPORA_CONSOLE=stderr");
    env.push_back(lsan_options(dir));
    Process snipora({testing_support::snipora_binary(), "small", "part"}, env, dir.path(),
                    dir.file("snipora.log"));
    EXPECT_EQ(snipora.wait(30), 8) << read_text(dir.file("snipora.log"));
    EXPECT_NE(read_text(dir.file("snipora.log")).find(c.says), std::string::npos)
        << read_text(dir.file("snipora.log"));
  }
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

// tmux attached to a real xterm: whether it passes sequences on or not, the
// display's questions leave its pane's title as it was.
TEST(Xvfb, TmuxInARealTerminalKeepsItsPaneTitle) {
  if (!on_path("Xvfb") || !on_path("tmux") || !on_path("xterm"))
    GTEST_SKIP() << "Xvfb, tmux and xterm are not here";
  TempDir xdir;
  Xvfb x(xdir.path());
  ASSERT_FALSE(x.display().empty()) << read_text(xdir.file("xvfb.log"));
  for (bool passthrough : {false, true}) {
    SCOPED_TRACE(passthrough ? "allow-passthrough on" : "allow-passthrough off");
    TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                               dir.file("small.gif"));
    std::ofstream(dir.file("lsan.supp")) << "leak:libdbus-1.so\n";
    // The run waits for the terminal to be attached.
    std::ofstream(dir.file("run.sh"))
        << "cd '" << dir.path() << "'\nwhile [ ! -e go ]; do sleep 0.05; done\nunset DISPLAY\n"
        << "SNIPORA_DISPLAY=terminal SNIPORA_CONSOLE=stderr LSAN_OPTIONS=suppressions=lsan.supp '"
        << testing_support::snipora_binary() << "' small part 2>snipora.log\n"
        << "echo $? >status.tmp\nmv status.tmp status\nexec sleep 60\n";
    Tmux tmux(dir.path());
    tmux.run("new-session -d -x 100 -y 30 \"sh '" + dir.file("run.sh") + "'\"");
    tmux.run(std::string("set -g allow-passthrough ") + (passthrough ? "on" : "off"));
    Process xterm(
        {"xterm", "-geometry", "100x31", "-e", "tmux", "-S", dir.file("tmux.sock"), "attach"},
        {"DISPLAY=" + x.display()}, dir.path(), dir.file("xterm.log"));
    ASSERT_TRUE(wait_until([&] { return !tmux.run("list-clients").empty(); }, 30))
        << read_text(dir.file("xterm.log"));
    std::string title = tmux.run("display -p '#{pane_title}'");
    std::ofstream(dir.file("go")) << "";
    ASSERT_TRUE(wait_until(
        [&] { return read_text(dir.file("snipora.log")).find("Dithering") != std::string::npos; },
        30))
        << read_text(dir.file("snipora.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux.run("send-keys Escape");
    ASSERT_TRUE(wait_until([&] { return testing_support::file_exists(dir.file("status")); }, 30))
        << read_text(dir.file("snipora.log"));
    EXPECT_EQ(std::atoi(read_text(dir.file("status")).c_str()), 0)
        << read_text(dir.file("snipora.log"));
    EXPECT_EQ(tmux.run("display -p '#{pane_title}'"), title);
  }
}

}  // namespace
