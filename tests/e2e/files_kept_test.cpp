// Real runs on real files, links and folders: the source and an earlier
// destination survive every way of naming them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "e2e/giflib_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::entries;
using testing_support::TempDir;

const std::string SAMPLE = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
constexpr const char* DRAG_AND_END = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";

// A folder whose full path is longer than any DOS name.
std::string deep_folder(const TempDir& dir) {
  std::string deep = dir.path();
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(60, char('a' + i));
  std::filesystem::create_directories(deep);
  return deep;
}

TEST(FilesKept, EveryNameOfTheSourceIsRefusedAsTheDestination) {
  TempDir dir;
  std::string deep = deep_folder(dir);
  ASSERT_GT(deep.size(), 200u);
  std::filesystem::copy_file(SAMPLE, deep + "/CAT.GIF");
  std::filesystem::create_symlink("CAT.GIF", deep + "/LINK.GIF");
  std::filesystem::create_hard_link(deep + "/CAT.GIF", deep + "/HARD.GIF");
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  auto before = testing_support::read_file(SAMPLE);
  // Up to the parent and down again, in capitals.
  const std::string round_trip = "c:..\\" + std::string(60, 'D') + "\\cat";
  const std::pair<std::string, std::string> same[] = {
      {"cat", "./cat"}, {"cat", "link"}, {"link", "cat"}, {"cat", "hard"}, {"hard", round_trip}};
  for (const auto& [source, dest] : same) {
    SCOPED_TRACE(source + " " + dest);
    auto run =
        testing_support::run_snipora({source, dest}, {{"SNIPORA_INPUT", dir.file("script")}}, deep);
    EXPECT_EQ(run.status, 2) << run.console;
    EXPECT_NE(run.console.find("Source and destination are the same file"), std::string::npos);
    EXPECT_EQ(testing_support::read_file(deep + "/CAT.GIF"), before);
  }
  // A name that is not there yet is another file, however deep.
  auto run =
      testing_support::run_snipora({"link", "new"}, {{"SNIPORA_INPUT", dir.file("script")}}, deep);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(deep + "/new.gif"));
  EXPECT_EQ(testing_support::read_file(deep + "/CAT.GIF"), before);
}

TEST(FilesKept, DotDotDoesNotLeaveDriveC) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("a/c"));
  std::filesystem::copy_file(SAMPLE, dir.file("a/c/PIC.GIF"));
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  auto run = testing_support::run_snipora(
      {"pic", "..\\..\\out"},
      {{"SNIPORA_INPUT", dir.file("script")}, {"SNIPORA_DRIVE_C", dir.file("a/c")}}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(dir.file("a/c/out.gif")));
  EXPECT_FALSE(testing_support::file_exists(dir.file("out.gif")));
  EXPECT_FALSE(testing_support::file_exists(dir.file("a/out.gif")));
}

// An earlier OUT.GIF beside the 1024 x 768 sample, and a script that saves a
// whole screen of it as OUT.GIF.
struct SaveOverAFile {
  TempDir dir, side;  // the picture's folder; the script and logs
  std::vector<uint8_t> earlier;
  SaveOverAFile() {
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/sample.gif",
                               dir.file("PIC.GIF"));
    std::filesystem::copy_file(SAMPLE, dir.file("OUT.GIF"));
    earlier = testing_support::read_file(dir.file("OUT.GIF"));
    std::ofstream(side.file("script")) << "move 0 0\npress\nmove 638 478\nrelease\nkey End\n";
  }
  // The earlier file is there, whole, and nothing else is.
  void expect_earlier_kept() {
    EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")), earlier);
    testing_support::GifFile gif;
    EXPECT_TRUE(testing_support::read_gif(dir.file("OUT.GIF"), &gif));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"OUT.GIF", "PIC.GIF"}));
  }
};

TEST(FilesKept, AFinishedSaveReplacesTheEarlierFileAndAFailedOneKeepsIt) {
  {
    SaveOverAFile s;
    auto run = testing_support::run_snipora(
        {"pic", "out"}, {{"SNIPORA_INPUT", s.side.file("script")}}, s.dir.path());
    EXPECT_EQ(run.status, 0) << run.console;
    testing_support::GifFile gif;
    ASSERT_TRUE(testing_support::read_gif(s.dir.file("OUT.GIF"), &gif));
    EXPECT_EQ(gif.screen_width, 639);
    EXPECT_EQ(entries(s.dir.path()), (std::vector<std::string>{"OUT.GIF", "PIC.GIF"}));
  }
  const std::pair<const char*, const char*> full_disks[] = {{"100", "Error 2 creating OUT.GIF"},
                                                            {"20000", "Error 3 creating OUT.GIF"}};
  for (auto [free, message] : full_disks) {
    SCOPED_TRACE(std::string("disk free ") + free);
    SaveOverAFile s;
    auto run = testing_support::run_snipora(
        {"pic", "out"}, {{"SNIPORA_INPUT", s.side.file("script")}, {"SNIPORA_DISK_FREE", free}},
        s.dir.path());
    EXPECT_EQ(run.status, 5) << run.console;
    EXPECT_NE(run.console.find(message), std::string::npos) << run.console;
    s.expect_earlier_kept();
  }
}

// The process waits for a reader of a pipe it opens, which only a screenshot
// into the pipe does: the kernel names that wait, so no other sleep and no
// moment of the run can pass for it.
bool at_pipe(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(in, where);
  return where == "wait_for_partner";
}

// Lets a screenshot into the pipe through: open, read to its end.
void take_shot(const std::string& pipe) {
  int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  char buf[4096];
  while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
}

// A real run of SaveOverAFile's script that then takes screenshots into a
// pipe; it stands still at each until the test reads it. `ignored` is a
// signal the run starts ignoring, as nohup or a shell's background job
// would leave it (0: none).
struct SaveInSteps {
  SaveOverAFile s;
  std::string pipe = s.side.file("PIPE");
  pid_t pid = -1;
  std::string temp;

  explicit SaveInSteps(int ignored = 0) {
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
      std::ofstream script(s.side.file("script"));
      script << "move 0 0\npress\nmove 638 478\nrelease\nkey End\n";
      for (int i = 0; i < 100; ++i) script << "wait 10\nshot " << pipe << "\n";
    }
    pid = ::fork();
    if (pid == 0) {
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (ignored) std::signal(ignored, SIG_IGN);
      int log = ::open(s.side.file("log").c_str(), O_WRONLY | O_CREAT, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      if (::chdir(s.dir.path().c_str()) != 0) ::_exit(127);
      std::string bin = testing_support::snipora_binary(), input = s.side.file("script");
      ::setenv("SNIPORA_INPUT", input.c_str(), 1);
      ::setenv("SNIPORA_DISPLAY", "none", 1);
      ::setenv("SNIPORA_CONSOLE", "stderr", 1);
      ::execl(bin.c_str(), bin.c_str(), "pic", "out", nullptr);
      ::_exit(127);
    }
    temp = ".OUT.GIF.snipora-partial-" + std::to_string(pid);
  }

  // Until the run stands still at a screenshot (true) or has ended.
  bool until_asleep() {
    for (int waited_ms = 0;; ++waited_ms) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      if (at_pipe(pid)) return true;
      if (waited_ms == 120000) {
        ADD_FAILURE() << "the run neither ended nor reached a screenshot";
        ::kill(pid, SIGKILL);
      }
      ::usleep(1000);
    }
  }

  // Until the save is under way, its temporary beside the earlier file;
  // false when the run ended first.
  bool until_saving() {
    while (until_asleep()) {
      if (testing_support::file_exists(s.dir.file(temp))) return true;
      take_shot(pipe);
    }
    return false;
  }

  // Lets the run go on to its end; its wait status.
  int until_ended() {
    while (until_asleep()) take_shot(pipe);
    return status;
  }

  int status = 0;
};

// A signal sent to a real run in the middle of its save. The run gets it at
// the first screenshot that finds the save under way.
TEST(FilesKept, ASignalDuringASaveKeepsTheEarlierFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    SaveInSteps run;
    SaveOverAFile& s = run.s;
    ASSERT_TRUE(run.until_saving()) << "the run ended before its save";
    const std::string& temp = run.temp;
    EXPECT_EQ(entries(s.dir.path()), (std::vector<std::string>{temp, "OUT.GIF", "PIC.GIF"}));
    EXPECT_EQ(testing_support::read_file(s.dir.file("OUT.GIF")), s.earlier);

    ::kill(run.pid, sig);  // Ctrl-Break ends the wait for the pipe's reader too
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    if (sig == SIGINT) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6) << status;
    } else {
      // A sanitizer's report of the fault ends the run with a status instead.
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == sig) ||
                  (sig == SIGSEGV && WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << status;
    }
    if (sig == SIGKILL) {
      // Nothing could run: the temporary stays, under a name that says what it is.
      EXPECT_EQ(entries(s.dir.path()), (std::vector<std::string>{temp, "OUT.GIF", "PIC.GIF"}));
      std::filesystem::remove(s.dir.file(temp));
    }
    s.expect_earlier_kept();
  }
}

// A signal the run was started ignoring (nohup's SIGHUP; SIGINT and SIGQUIT
// in a shell's background job) stays ignored: sent in the middle of the
// save, it changes nothing.
TEST(FilesKept, ASignalIgnoredFromTheStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    SaveInSteps run(sig);
    ASSERT_TRUE(run.until_saving()) << "the run ended before its save";
    ::kill(run.pid, sig);
    int status = run.until_ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    testing_support::GifFile gif;
    ASSERT_TRUE(testing_support::read_gif(run.s.dir.file("OUT.GIF"), &gif));
    EXPECT_EQ(gif.screen_width, 639);
    EXPECT_EQ(entries(run.s.dir.path()), (std::vector<std::string>{"OUT.GIF", "PIC.GIF"}));
  }
}

}  // namespace
