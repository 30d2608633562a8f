// Real runs against what a Linux system holds besides plain files: pipes,
// device nodes (private copies), links, sticky folders, small file systems
// that fill up, failures forced with strace, and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::entries;
using testing_support::TempDir;

// Besides being a picture to open, this file is what the tests put at the destination as the
// earlier file. A destination still equal to it byte for byte was left alone, and one that differs
// was replaced.
const std::string SMALL = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
const std::string SAMPLE = std::string(SNIPORA_SOURCE_DIR) + "/samples/sample.gif";
// Drags from (0, 0) to (80, 100) and then presses End. The size limit and full disk tests write a
// longer drag of their own, because they need a fragment too big to fit.
constexpr const char* DRAG_AND_END = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";

// Asks for more than the six signature bytes, and for GIF87a alone, so an empty file, a bare
// signature or a GIF89a does not count.
bool is_gif(const std::string& path) {
  auto b = testing_support::read_file(path);
  return b.size() > 6 && std::string(b.begin(), b.begin() + 6) == "GIF87a";
}

// The host's line after the program's message, or "".
std::string host_line(const std::string& console) {
  // Takes everything from the first match to the end of the console, so a test that compares the
  // result for equality also proves that nothing was printed after that line.
  size_t at = console.find("snipora: ");
  return at == std::string::npos ? "" : console.substr(at);
}

// Waits while the process is in none of `states`; false when it ended first.
bool wait_for_state(int pid, const std::string& states) {
  // Gives up after 20000 polls a millisecond apart, some 20 seconds, and then returns false as it
  // does for a process that has ended.
  for (int i = 0; i < 20000; ++i) {
    char s = testing_support::process_state(pid);
    if (s == 0) return false;
    if (states.find(s) != std::string::npos) return true;
    ::usleep(1000);
  }
  return false;
}

// Each case builds one kind of destination in a fresh folder, runs a save over it and compares the
// folder with what it held before. Targets of links live in the subfolder dev, so that a change to
// the link and a change to its target can be told apart.
TEST(HostFiles, OnlyARegularFileIsEverReplacedAndLinksAreFollowed) {
  struct Case {
    const char* what;
    int status;
    const char* reason;  // the host's line after "OUT.GIF: "; null: saved
  };
  // clang-format off
  const Case cases[] = {
      {"a named pipe", 5, "is a named pipe, which a saved file never replaces"},
      {"a character device", 5, "is a character device, which a saved file never replaces"},
      {"a link to a character device", 5, "is a link to @/dev/null, a character device, which a saved file never replaces"},
      {"a link to a block device", 5, "is a link to @/dev/loop, a block device, which a saved file never replaces"},
      {"a link to a named pipe", 5, "is a link to @/dev/pipe, a named pipe, which a saved file never replaces"},
      {"a loop of links", 5, "is a loop of symbolic links, which a saved file never replaces"},
      {"a dangling link", 0, nullptr},
      {"a link to a file in another folder", 0, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(SMALL, dir.file("PIC.GIF"));
    std::filesystem::create_directory(dir.file("dev"));
    std::string what = c.what, out = dir.file("OUT.GIF");
    // The nodes are made inside the temporary folder, so a run that did replace one would not
    // touch the system's own /dev. Making a device node takes privilege, which a named pipe does
    // not.
    auto node = [](const std::string& path, mode_t mode, dev_t dev) {
      return ::mknod(path.c_str(), mode | 0666, dev) == 0;
    };
    bool made = true;
    if (what == "a named pipe") made = ::mkfifo(out.c_str(), 0666) == 0;
    if (what == "a character device") made = node(out, S_IFCHR, makedev(1, 3));
    if (what == "a link to a character device")
      made = node(dir.file("dev/null"), S_IFCHR, makedev(1, 3));
    if (what == "a link to a block device")
      made = node(dir.file("dev/loop"), S_IFBLK, makedev(7, 0));
    if (what == "a link to a named pipe") made = ::mkfifo(dir.file("dev/pipe").c_str(), 0666) == 0;
    // GTEST_SKIP returns from the whole test, so cases listed after a skipped one do not run.
    if (!made) GTEST_SKIP() << "device nodes need root";
    // The prefix also matches the case with a file in another folder, which makes its own link
    // further down and is therefore left out here. The link text is relative, and the system
    // resolves it from the folder that holds the link.
    if (what.find("a link to a") == 0 && what != "a link to a file in another folder") {
      std::string name = what == "a link to a character device" ? "null"
                         : what == "a link to a block device"   ? "loop"
                                                                : "pipe";
      std::filesystem::create_symlink("dev/" + name, out);
    }
    // OUT.GIF points to LOOP.GIF and LOOP.GIF back to OUT.GIF, so following the links never
    // reaches a file.
    if (what == "a loop of links") {
      std::filesystem::create_symlink("LOOP.GIF", out);
      std::filesystem::create_symlink("OUT.GIF", dir.file("LOOP.GIF"));
    }
    // The target does not exist but its folder does, so the save is expected to create dev/NEW.GIF
    // through the link.
    if (what == "a dangling link") std::filesystem::create_symlink("dev/NEW.GIF", out);
    if (what == "a link to a file in another folder") {
      std::filesystem::copy_file(SMALL, dir.file("dev/OLD.GIF"));
      std::filesystem::create_symlink("dev/OLD.GIF", out);
    }
    // symlink_status looks at the name itself without following it, so a link has to remain a link
    // after the run, even when its target was replaced.
    auto kinds_before = std::filesystem::symlink_status(out).type();
    auto dev_before = entries(dir.file("dev"));
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    // The run gets the names pic and out and is expected to use PIC.GIF and OUT.GIF in its working
    // folder, which is why the temporary folder is passed as well.
    auto run = testing_support::run_snipora({"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                            dir.path());
    EXPECT_EQ(run.status, c.status) << run.console;
    // The name stays what it was; nothing is left beside it or its target.
    EXPECT_EQ(std::filesystem::symlink_status(out).type(), kinds_before);
    if (c.reason) {
      EXPECT_NE(run.console.find("Error 1 creating OUT.GIF"), std::string::npos) << run.console;
      std::string reason = c.reason;
      // The temporary folder's path is known only at run time, so @ stands for it in the table: "a
      // link to @/dev/null" becomes "a link to", the folder's path and "/dev/null". Reasons
      // without @ stay as they are.
      if (size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir.path());
      EXPECT_EQ(host_line(run.console), "snipora: " + out + ": " + reason + "\n");
      EXPECT_EQ(entries(dir.file("dev")), dev_before);
    } else {
      // Only the two saved cases get here. Afterwards dev must hold the target and nothing else,
      // so a temporary file left beside the target would show up too.
      std::string target = what == "a dangling link" ? "NEW.GIF" : "OLD.GIF";
      EXPECT_TRUE(is_gif(dir.file("dev/" + target)));
      EXPECT_NE(testing_support::read_file(dir.file("dev/" + target)),
                testing_support::read_file(SMALL));
      EXPECT_EQ(entries(dir.file("dev")), std::vector<std::string>{target});
    }
    // Names with this mark belong to files the program makes while it saves, such as the
    // .OUT.GIF.snipora-partial- file that the next test removes.
    auto names = entries(dir.path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".snipora-") != n.npos; }),
              0);
  }
}

// Failures forced for real while a save is closed: strace refuses a call or
// stops the process there, while the test changes the folder under it.
TEST(HostFiles, ASaveThatCannotBeCommittedKeepsTheEarlierFileAndLeavesNothing) {
  if (!testing_support::on_path("strace")) GTEST_SKIP() << "no strace";
  struct Case {
    const char* what;
    // Each entry is a system call and what strace does at it. An injected error makes the call
    // fail without being carried out. With when=1 only the first such call is hit, so in the case
    // with a refused rename a later rename can still succeed; without it, as for link, every such
    // call is refused.
    std::vector<std::string> inject;
    const char* meanwhile;  // done while stopped at the fsync: "folder", "partial"
    int status;
    const char* message;
    const char* reason;  // after "snipora: .../OUT.GIF: "
    // Tells whether the new picture must be in place. This is separate from the status: Ctrl+C
    // during the fsync or the rename still ends in a completed save with status 0, while a fsync
    // that fails with EINTR because of Ctrl+C gives status 6 and no save.
    bool saved;
  };
  // clang-format off
  const Case cases[] = {
      {"fsync fails", {"fsync:error=EIO:when=1"}, nullptr, 5, "Error 4 creating OUT.GIF", "could not be written (Input/output error)", false},
      {"no hard links", {"link:error=EPERM"}, nullptr, 0, "Saving fragment", nullptr, true},
      {"no hard links and the new file cannot follow", {"link:error=EPERM", "rename:error=EIO:when=1"}, nullptr, 5, "Error 4 creating OUT.GIF", "could not be written (Input/output error)", false},
      {"a folder in the destination's place", {"fsync:signal=SIGSTOP:when=1"}, "folder", 5, "Error 4 creating OUT.GIF", "is a folder, not a file", false},
      {"the partial file removed", {"fsync:signal=SIGSTOP:when=1"}, "partial", 5, "Error 4 creating OUT.GIF", "the file being written was gone when it was to be put in place", false},
      {"Ctrl+C during the fsync", {"fsync:signal=SIGINT:when=1"}, nullptr, 0, "Saving fragment", nullptr, true},
      {"Ctrl+C during the rename", {"rename:signal=SIGINT:when=1"}, nullptr, 0, "Saving fragment", nullptr, true},
      {"the fsync interrupted", {"fsync:error=EINTR:when=1"}, nullptr, 0, "Saving fragment", nullptr, true},
      {"the fsync interrupted by Ctrl+C", {"fsync:error=EINTR:signal=SIGINT:when=1"}, nullptr, 6, "Saving fragment", nullptr, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(SAMPLE, dir.file("PIC.GIF"));
    std::filesystem::copy_file(SMALL, dir.file("OUT.GIF"));
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    testing_support::RunHow how;
    // strace acts only on the calls it traces.
    std::string traced = "trace=";
    // The trace itself goes to /dev/null so that it cannot mix with the console text that is
    // compared below.
    how.under = {"strace", "-f", "-qq", "-o", "/dev/null"};
    for (const std::string& i : c.inject) {
      how.under.insert(how.under.end(), {"-e", "inject=" + i});
      // Collects the call names, the part before the first colon. The entries link:error=EPERM and
      // rename:error=EIO:when=1 give "trace=link,rename,".
      traced += i.substr(0, i.find(':')) + ",";
    }
    how.under.insert(how.under.end(), {"-e", traced});
    std::string meanwhile = c.meanwhile ? c.meanwhile : "";
    if (!meanwhile.empty()) {
      // Runs beside the program while SIGSTOP holds it at its fsync. It waits for the stop,
      // changes the folder and lets the program go on with SIGCONT; without that signal the run
      // would stay stopped.
      how.meanwhile = [&](int pid) {
        // Stopped for good, not at one of the moments strace looks at a call.
        for (int still = 0; still < 30; ::usleep(10000)) {
          char state = testing_support::process_state(pid);
          if (state == 0) return;
          // Needs 30 stopped polls in a row, 10 ms apart, so about 0.3 seconds. A single poll in
          // another state starts the count again, which rules out the short stops ptrace makes at
          // a traced call.
          still = state == 't' || state == 'T' ? still + 1 : 0;
        }
        if (meanwhile == "folder") {
          // The old file has to go first, since a folder cannot be created under a name that is
          // taken.
          std::filesystem::remove(dir.file("OUT.GIF"));
          std::filesystem::create_directory(dir.file("OUT.GIF"));
        } else {
          // The partial file's name ends in the process id of the program that writes it, so the
          // pid handed to this callback must be the program's own and not that of strace.
          std::filesystem::remove(dir.file(".OUT.GIF.snipora-partial-" + std::to_string(pid)));
        }
        ::kill(pid, SIGCONT);
      };
    }
    // A sanitizer cannot look for leaks under ptrace.
    auto run = testing_support::run_snipora(
        {"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}, {"ASAN_OPTIONS", "detect_leaks=0"}},
        dir.path(), how);
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    // The abort text must appear when the status is 6 and must be absent otherwise, so both
    // directions are checked at once.
    EXPECT_EQ(run.output.find("Program Aborted") != std::string::npos, c.status == 6);
    if (c.reason)
      EXPECT_EQ(host_line(run.console), "snipora: " + dir.file("OUT.GIF") + ": " + c.reason + "\n");
    else
      EXPECT_EQ(host_line(run.console),
                c.saved ? "snipora: saved " + dir.file("OUT.GIF") + "\n" : "");
    // The same three names are expected in each case, also where OUT.GIF has become a folder. A
    // partial file or an earlier file still renamed aside would add a fourth.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"OUT.GIF", "PIC.GIF", "script"}));
    if (meanwhile == "folder") {
      EXPECT_TRUE(std::filesystem::is_directory(dir.file("OUT.GIF")));
    } else if (c.saved) {
      EXPECT_TRUE(is_gif(dir.file("OUT.GIF")));
      EXPECT_NE(testing_support::read_file(dir.file("OUT.GIF")), testing_support::read_file(SMALL));
    } else {
      // Nothing was saved, so the earlier file must be there byte for byte, also where it had been
      // moved aside and had to be put back.
      EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")), testing_support::read_file(SMALL));
    }
  }
}

// SIGTERM at the last steps of a save on a file system without hard links,
// where the earlier file is renamed aside: before the new file is in place
// the earlier one comes back; after it, the new one stays. strace picks the
// call by the path it touches.
TEST(HostFiles, ASignalWhileTheEarlierFileIsAsideLosesNeitherFile) {
  if (!testing_support::on_path("strace")) GTEST_SKIP() << "no strace";
  struct Case {
    const char* what;
    const char* inject;  // refused links, and this
    // A fsync works on a descriptor, and strace matches it by the path behind it. Naming the
    // folder lets the signal hit the folder's flush, while the flush of the partial file, which
    // has another path, passes untouched.
    bool folder;         // the folder's path chooses the call, not the destination's
    bool saved;
  };
  const Case cases[] = {
      {"at the rename aside", "renameat2:signal=SIGTERM", false, false},
      {"at the folder's flush after the new file is in place", "fsync:signal=SIGTERM", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir made;
    // strace picks calls by path, so the folder's path is freed of links here and the destination
    // is given to the run in full, to make both sides use the same path.
    std::string dir = std::filesystem::canonical(made.path()), out = dir + "/OUT.GIF";
    std::filesystem::copy_file(SAMPLE, dir + "/PIC.GIF");
    std::filesystem::copy_file(SMALL, out);
    std::ofstream(dir + "/script") << DRAG_AND_END;
    testing_support::RunHow how;
    // The destination is named in both cases because the refused link call is picked by it. When
    // the folder does not choose the call, the same path is simply given twice.
    how.under = {"strace",
                 "-f",
                 "-qq",
                 "-o",
                 "/dev/null",
                 "-P",
                 c.folder ? dir : out,
                 "-P",
                 out,
                 "-e",
                 "inject=link:error=EPERM",
                 "-e",
                 std::string("inject=") + c.inject};
    auto run = testing_support::run_snipora(
        {"pic", dir + "/out"},
        {{"SNIPORA_INPUT", dir + "/script"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, dir, how);
    // The run has to tidy up and then still die of the signal, which is reported as -1, instead of
    // ending with an exit status of its own.
    EXPECT_EQ(run.status, -1) << "not ended by the signal: " << run.console;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"OUT.GIF", "PIC.GIF", "script"}));
    EXPECT_TRUE(is_gif(out));
    // The content differs from the earlier file exactly when the signal came after the new file
    // was in place. The check before it makes sure that either way a GIF stands there.
    EXPECT_EQ(testing_support::read_file(out) != testing_support::read_file(SMALL), c.saved);
  }
}

// A file size limit (ulimit -f) that the fragment would pass: the write
// fails, the run says so, and the earlier file stays.
TEST(HostFiles, AFileSizeLimitFailsTheSaveAndKeepsTheEarlierFile) {
  TempDir dir;
  std::filesystem::copy_file(SAMPLE, dir.file("PIC.GIF"));
  std::filesystem::copy_file(SMALL, dir.file("OUT.GIF"));
  // The drag covers nearly 640 by 480 points, so that the fragment outgrows the limit set below.
  std::ofstream(dir.file("script")) << "move 0 0\npress\nmove 638 478\nrelease\nkey End\n";
  testing_support::RunHow how;
  // With sh -c the words after the command become $0 and $@, here the program and its arguments.
  // exec puts the program in the shell's place, so the limit carries over and the exit status is
  // the program's. The limit counts blocks of 512 bytes: 8 * 512 = 4096.
  how.under = {"sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\""};  // 4 KB
  auto run = testing_support::run_snipora({"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path(), how);
  EXPECT_EQ(run.status, 5) << run.console;
  // The error number is left out of the comparison, unlike in the tests above, because the limit
  // may be met at more than one step of the save.
  EXPECT_NE(run.console.find(" creating OUT.GIF"), std::string::npos) << run.console;
  EXPECT_EQ(host_line(run.console), "snipora: " + dir.file("OUT.GIF") +
                                        ": the file would pass the size limit (ulimit -f)\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"OUT.GIF", "PIC.GIF", "script"}));
  EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")), testing_support::read_file(SMALL));
}

// Saving over another user's file in a folder like /tmp, which only they may
// replace.
TEST(HostFiles, AnotherUsersFileInAStickyFolderIsRefusedAndNothingIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  // Two different users, neither of them root. The system takes plain numbers here, so no accounts
  // need to exist for them.
  constexpr unsigned OWNER = 65534, OTHER = 65533;
  // The run acts as another user, who must be able to enter this folder and read the script in it,
  // hence the mode 0755.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::string sticky = dir.file("tmp");
  // chmod is not cut down by the umask, so the folder really gets 01777: anyone may add files, but
  // a file may be replaced only by its owner, the folder's owner or root. The folder is root's, so
  // the user of the run is none of these.
  std::filesystem::create_directory(sticky);
  ::chmod(sticky.c_str(), 01777);
  std::filesystem::copy_file(SMALL, sticky + "/PIC.GIF");
  std::filesystem::copy_file(SMALL, sticky + "/OUT.GIF");
  // The file belongs to one user but is writable by everyone, so its own mode cannot be the cause
  // of the refusal and only the folder's sticky bit is left.
  ASSERT_EQ(::chown((sticky + "/OUT.GIF").c_str(), OWNER, OWNER), 0);
  ::chmod((sticky + "/OUT.GIF").c_str(), 0666);
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  testing_support::RunHow how;
  how.uid = OTHER;
  auto run = testing_support::run_snipora({"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          sticky, how);
  EXPECT_EQ(run.status, 5) << run.console;
  EXPECT_NE(run.console.find("Error 1 creating OUT.GIF"), std::string::npos) << run.console;
  EXPECT_EQ(host_line(run.console),
            "snipora: " + sticky +
                "/OUT.GIF: is another user's file in a sticky folder, and only they may replace "
                "it\n");
  EXPECT_EQ(entries(sticky), (std::vector<std::string>{"OUT.GIF", "PIC.GIF"}));
  EXPECT_EQ(testing_support::read_file(sticky + "/OUT.GIF"), testing_support::read_file(SMALL));
}

// Root saving over another user's file: the new file is theirs, as the
// earlier one was; in a sticky folder of a third user too, as root may.
TEST(HostFiles, RootSavingOverAnotherUsersFileKeepsItTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for other users";
  // Owner, group and folder owner are three different numbers, so a mix-up between them would show
  // in the checks below.
  constexpr unsigned OWNER = 65534, GROUP = 65533, THIRD = 65532;
  for (bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "a sticky folder of a third user" : "a folder of root's");
    TempDir dir;
    std::string folder = dir.file("in");
    std::filesystem::create_directory(folder);
    if (sticky) {
      ASSERT_EQ(::chown(folder.c_str(), THIRD, THIRD), 0);
      ::chmod(folder.c_str(), 01777);
    }
    std::filesystem::copy_file(SMALL, folder + "/PIC.GIF");
    std::filesystem::copy_file(SMALL, folder + "/OUT.GIF");
    // These are values that a file newly made by root would not get by itself: it would normally
    // belong to root and, under the common umask 022, have mode 0644. Finding them afterwards
    // means that they were carried over.
    ASSERT_EQ(::chown((folder + "/OUT.GIF").c_str(), OWNER, GROUP), 0);
    ::chmod((folder + "/OUT.GIF").c_str(), 0640);
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    auto run = testing_support::run_snipora({"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                            folder);
    EXPECT_EQ(run.status, 0) << run.console;
    // Proves that a save took place. Without this the checks on owner and mode would also pass for
    // a file that was never touched.
    EXPECT_NE(testing_support::read_file(folder + "/OUT.GIF"), testing_support::read_file(SMALL));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/OUT.GIF").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OWNER);
    EXPECT_EQ(st.st_gid, GROUP);
    // The mask drops the file type, so a regular file's 0100640 is compared as 0640, and set-id or
    // sticky bits would still be noticed.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"OUT.GIF", "PIC.GIF"}));
  }
}

// A destination on a file system mounted read-only (in a mount namespace
// of the run's own): the line names the folder.
TEST(HostFiles, AReadOnlyFileSystemIsNamedByItsFolder) {
  if (::geteuid() != 0 || !testing_support::on_path("unshare"))
    GTEST_SKIP() << "a read-only mount needs root and unshare";
  TempDir dir;
  std::string ro = dir.file("ro");
  std::filesystem::create_directory(ro);
  std::filesystem::copy_file(SMALL, dir.file("PIC.GIF"));
  std::filesystem::copy_file(SMALL, ro + "/OUT.GIF");
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  testing_support::RunHow how;
  // The quotes keep the path one word in the shell command, even with a space in it.
  std::string q = "'" + ro + "'";
  // Only a mount point can be remounted, so the folder is first bound onto itself and then made
  // read-only. The mounts live in the namespace made by unshare and vanish with the run, so the
  // folder stays writable for the test itself.
  how.under = {"unshare", "-m", "sh", "-c",
               "mount --bind " + q + " " + q + " && mount -o remount,ro,bind " + q + " " + q +
                   " && exec \"$0\" \"$@\""};
  auto run = testing_support::run_snipora({"pic", "ro/out"},
                                          {{"SNIPORA_INPUT", dir.file("script")}}, dir.path(), how);
  // A failed mount stops the && chain before the program starts, and the console then holds
  // mount's own complaint. Status 5 is excepted because it is the refusal this test looks for.
  if (run.console.find("mount") != std::string::npos && run.status != 5)
    GTEST_SKIP() << "no read-only mount here: " << run.console;
  EXPECT_EQ(run.status, 5) << run.console;
  EXPECT_NE(run.console.find("Error 1 creating"), std::string::npos) << run.console;
  EXPECT_EQ(host_line(run.console), "snipora: " + ro + ": is on a read-only file system\n");
  EXPECT_EQ(entries(ro), std::vector<std::string>{"OUT.GIF"});
  EXPECT_EQ(testing_support::read_file(ro + "/OUT.GIF"), testing_support::read_file(SMALL));
}

// A disk that really fills up part-way: the save fails at the write or the
// close that meets it, says so, and keeps the earlier file.
TEST(HostFiles, ARealFullDiskIsReportedAsFull) {
  // Two sizes move the point at which the space runs out, so the failure is met at different
  // places in the output.
  for (const char* size : {"64k", "100k"}) {
    SCOPED_TRACE(size);
    testing_support::SmallDisk disk(size);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    // The picture and the script lie on an ordinary disk, so the small one holds only the earlier
    // file and whatever the save writes beside it.
    TempDir dir;
    std::filesystem::copy_file(SAMPLE, dir.file("PIC.GIF"));
    std::filesystem::copy_file(SMALL, disk.file("OUT.GIF"));
    std::ofstream(dir.file("script")) << "move 0 0\npress\nmove 638 478\nrelease\nkey End\n";
    auto run = testing_support::run_snipora({"pic", disk.file("out")},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    EXPECT_EQ(run.status, 5) << run.console;
    EXPECT_NE(run.console.find(" creating "), std::string::npos) << run.console;
    EXPECT_EQ(host_line(run.console), "snipora: " + disk.file("OUT.GIF") + ": the disk is full\n");
    // The partial file that filled the disk must be gone again, while the earlier file keeps its
    // place and its content.
    EXPECT_EQ(entries(disk.path()), std::vector<std::string>{"OUT.GIF"});
    EXPECT_EQ(testing_support::read_file(disk.file("OUT.GIF")), testing_support::read_file(SMALL));
  }
}

// Two files with one inode number, each on a file system of its own, are
// two files.
TEST(HostFiles, OneInodeNumberOnTwoFileSystemsIsTwoFiles) {
  // Two new file systems of equal size that get one file each are likely to hand out the same
  // inode number, which is the situation wanted here.
  testing_support::SmallDisk a("1m"), b("1m");
  if (!a.mounted() || !b.mounted()) GTEST_SKIP() << "mounting needs root";
  std::filesystem::copy_file(SMALL, a.file("PIC.GIF"));
  std::filesystem::copy_file(SMALL, b.file("OUT.GIF"));
  struct stat sa {
  }, sb{};
  ::stat(a.file("PIC.GIF").c_str(), &sa);
  ::stat(b.file("OUT.GIF").c_str(), &sb);
  // Equal numbers are the point of the test. A program that compared inodes without the device
  // would take the destination for the picture it reads; with different numbers that mistake could
  // not show.
  if (sa.st_ino != sb.st_ino) GTEST_SKIP() << "the two file systems number their files apart";
  TempDir dir;
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  auto run = testing_support::run_snipora({a.file("pic"), b.file("out")},
                                          {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(testing_support::read_file(b.file("OUT.GIF")), testing_support::read_file(SMALL));
}

// Ctrl+C ends a run that waits for a pipe: one whose writer is silent, and
// one that nobody has opened for writing yet.
TEST(HostFiles, CtrlCEndsARunWaitingOnASilentPipe) {
  for (bool writer : {true, false}) {
    SCOPED_TRACE(writer ? "a silent writer" : "no writer");
    TempDir dir;
    std::string pipe = dir.file("PIC.GIF");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    int held = -1;
    // Linux opens a pipe for reading and writing at once, without waiting for a partner. While
    // this end is held the program can open the pipe and then blocks in the read; without it, the
    // open itself blocks. O_CLOEXEC keeps the descriptor out of the program that is run.
    if (writer) held = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);  // never written
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    testing_support::RunHow how;
    how.meanwhile = [](int pid) {
      // S is an interruptible sleep, so the signal is sent once the process waits and not while it
      // is still busy starting. A process that has already ended gets no signal.
      if (wait_for_state(pid, "S")) ::kill(pid, SIGINT);
    };
    auto run = testing_support::run_snipora({"pic", "out"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                            dir.path(), how, 20);
    // The same status and text as for the Ctrl+C that interrupts a fsync, here for a run that has
    // not yet received any picture data.
    EXPECT_EQ(run.status, 6) << run.console;
    EXPECT_NE(run.output.find("[ Program Aborted ]"), std::string::npos);
    if (held >= 0) ::close(held);
  }
}

}  // namespace
