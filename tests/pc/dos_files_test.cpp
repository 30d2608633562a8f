// DOS names reach host files as DOS would see them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/dos.h"
#include "pc/dos_staging.h"
#include "platform/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::entries;
using testing_support::TempDir;
using testing_support::TestMachine;

TEST(DosFiles, NamesMatchExistingFilesWhateverTheirCase) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("Pics"));
  testing_support::write_file(dir.file("Pics/cat.gif"), {'G', 'I', 'F'});
  TestMachine tm(testing_support::test_config(dir.path()));
  const char* names[] = {"PICS\\CAT.GIF", "pics/Cat.Gif", "C:\\PICS\\CAT.GIF", "c:pics\\cat.gif",
                         "\\pics\\CAT.gif"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    int16_t h = platform::dos_open(name);
    ASSERT_NE(h, platform::NO_HANDLE);
    char buf[8] = {};
    EXPECT_EQ(platform::dos_read(h, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "GIF");
    EXPECT_EQ(platform::dos_close(h), 0);
  }
}

// Function 42h moves the position the next read starts at, whatever was read
// ahead; a pipe and a device cannot seek.
TEST(DosFiles, SeekMovesTheNextReadAndPipesAndDevicesRefuseIt) {
  TempDir dir;
  testing_support::write_file(dir.file("ten.bin"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(::mkfifo(dir.file("pipe.gif").c_str(), 0600), 0);
  TestMachine tm(testing_support::test_config(dir.path()));
  int16_t h = platform::dos_open("TEN.BIN");
  ASSERT_NE(h, platform::NO_HANDLE);
  uint8_t b[2] = {};
  ASSERT_EQ(platform::dos_read(h, b, 2), 2);  // the rest is read ahead by now
  EXPECT_EQ(platform::dos_seek(h, 1, 0), 2);
  EXPECT_EQ(platform::dos_seek(h, 2, 0), 10);
  EXPECT_EQ(platform::dos_seek(h, 0, 7), 7);
  ASSERT_EQ(platform::dos_read(h, b, 2), 2);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[1], 8);
  EXPECT_EQ(platform::dos_seek(h, 3, 0), -1);  // no such origin
  platform::dos_close(h);

  int16_t nul = platform::dos_open("NUL");
  EXPECT_EQ(platform::dos_seek(nul, 0, 0), -1);
  platform::dos_close(nul);
  // Opened for writing on the host's side first, so the open does not wait.
  int writer = ::open(dir.file("pipe.gif").c_str(), O_RDWR);
  int16_t pipe = platform::dos_open("PIPE.GIF");
  ASSERT_NE(pipe, platform::NO_HANDLE);
  EXPECT_EQ(platform::dos_seek(pipe, 2, 0), -1);
  platform::dos_close(pipe);
  ::close(writer);
}

TEST(DosFiles, CreateReplacesAnExistingFileOfAnyCaseAndKeepsNewNamesAsGiven) {
  TempDir dir;
  testing_support::write_file(dir.file("part.gif"), {1, 2, 3, 4});
  TestMachine tm(testing_support::test_config(dir.path()));
  int16_t h = platform::dos_create("PART.GIF");
  ASSERT_NE(h, platform::NO_HANDLE);
  EXPECT_EQ(platform::dos_write(h, "x", 1), 1);
  platform::dos_close(h);
  EXPECT_EQ(testing_support::read_file(dir.file("part.gif")), std::vector<uint8_t>{'x'});
  EXPECT_FALSE(testing_support::file_exists(dir.file("PART.GIF")));

  h = platform::dos_create("NEW.GIF");
  ASSERT_NE(h, platform::NO_HANDLE);
  platform::dos_close(h);
  EXPECT_TRUE(testing_support::file_exists(dir.file("NEW.GIF")));
}

TEST(DosFiles, FailuresCarryDosErrorCodes) {
  TempDir dir;
  TestMachine tm(testing_support::test_config(dir.path()));
  struct Case {
    const char* name;
    uint8_t function;
    uint16_t error;
  };
  const Case cases[] = {
      {"MISSING.GIF", pc::dosfn::OPEN, pc::doserr::FILE_NOT_FOUND},
      {"NODIR\\X.GIF", pc::dosfn::OPEN, pc::doserr::PATH_NOT_FOUND},
      {"NODIR\\X.GIF", pc::dosfn::CREATE, pc::doserr::PATH_NOT_FOUND},
      {"A:\\X.GIF", pc::dosfn::OPEN, pc::doserr::INVALID_DRIVE},
      {".GIF", pc::dosfn::CREATE, pc::doserr::PATH_NOT_FOUND},
      {"A*.GIF", pc::dosfn::OPEN, pc::doserr::PATH_NOT_FOUND},
      {"A\nB.GIF", pc::dosfn::CREATE, pc::doserr::PATH_NOT_FOUND},
      {"MISSING.GIF", pc::dosfn::DELETE, pc::doserr::FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::write_block(pc::TRANSFER_BUFFER, c.name, std::strlen(c.name) + 1);
    pc::Regs r;
    r.ax = static_cast<uint16_t>(c.function << 8);
    r.ds = pc::TRANSFER_BUFFER.seg;
    r.dx = pc::TRANSFER_BUFFER.off;
    pc::int86(pc::INT_DOS, r);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, c.error);
  }
}

TEST(DosFiles, AFullDiskStoresWhatFitsAndReportsTheShortCount) {
  TempDir dir;
  pc::Config c = testing_support::test_config(dir.path());
  c.disk_free = 5;
  TestMachine tm(c);
  int16_t h = platform::dos_create("FULL.GIF");
  EXPECT_EQ(platform::dos_write(h, "abc", 3), 3);
  EXPECT_EQ(platform::dos_write(h, "defgh", 5), 2);
  EXPECT_EQ(platform::dos_write(h, "x", 1), 0);
  platform::dos_close(h);
  // Cut short, it is put in place only if the program ends without deleting it.
  EXPECT_FALSE(testing_support::file_exists(dir.file("FULL.GIF")));
  tm.m.end_program();
  EXPECT_EQ(testing_support::read_file(dir.file("FULL.GIF")).size(), 5u);
}

// The cases below once more in a process of their own under strace, which
// refuses every hard link as FAT does: the earlier file is then moved aside.
TEST(DosFiles, WithoutHardLinksTheEarlierFileStillComesBack) {
  if (std::getenv("SNIPORA_LINKS_REFUSED")) GTEST_SKIP() << "this is the run under strace";
  if (!testing_support::on_path("strace")) GTEST_SKIP() << "no strace";
  int status = -1;
  std::string out = testing_support::run_shell(
      "SNIPORA_LINKS_REFUSED=1 ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e "
      "trace=link -e inject=link:error=EPERM /proc/" +
          std::to_string(::getpid()) +
          "/exe --gtest_filter=DosFiles.ACreatedFileReplacesTheEarlierOneOnlyWhenComplete:"
          "DosFiles.FilesUnderTheStagingsOwnNamesAreNeverTaken 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

// Files left under the names the staging uses, by a killed run whose
// process number has come round again, may be someone's only copy: a save
// takes other names and leaves them as they are.
TEST(DosFiles, FilesUnderTheStagingsOwnNamesAreNeverTaken) {
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> left = {".OUT.GIF.snipora-earlier-" + pid,
                                         ".OUT.GIF.snipora-partial-" + pid};
  const std::pair<const char*, const char*> cases[] = {{"cwxe", "new"}, {"cwxde", "old"}};
  for (auto [steps, seen] : cases) {
    SCOPED_TRACE(steps);
    TempDir dir;
    testing_support::write_file(dir.file("OUT.GIF"), {'o', 'l', 'd'});
    for (const std::string& name : left) testing_support::write_file(dir.file(name), {'m', 'e'});
    TestMachine tm(testing_support::test_config(dir.path()));
    int16_t h = platform::NO_HANDLE;
    for (const char* step = steps; *step; ++step) {
      if (*step == 'c') h = platform::dos_create("OUT.GIF");
      if (*step == 'w') {
        EXPECT_EQ(platform::dos_write(h, "new", 3), 3);
      }
      if (*step == 'x') {
        EXPECT_EQ(platform::dos_close(h), 0);
      }
      if (*step == 'd') {
        EXPECT_EQ(platform::dos_delete("OUT.GIF"), 0);
      }
      if (*step == 'e') tm.m.end_program();
    }
    EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")),
              std::vector<uint8_t>(seen, seen + 3));
    for (const std::string& name : left)
      EXPECT_EQ(testing_support::read_file(dir.file(name)), (std::vector<uint8_t>{'m', 'e'}));
    std::vector<std::string> all = left;
    all.push_back("OUT.GIF");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(entries(dir.path()), all);
  }
}

TEST(DosFiles, ACreatedFileReplacesTheEarlierOneOnlyWhenComplete) {
  const std::vector<uint8_t> EARLIER = {'o', 'l', 'd'}, NEW = {'n', 'e', 'w'};
  struct Case {
    const char* steps;  // c create, w write, f write on a full disk, x close, d delete, e end
    bool earlier;       // OUT.GIF there before
    const char* seen;   // OUT.GIF after the steps: "old", "new" or "" (none)
  };
  // clang-format off
  const Case cases[] = {
      {"cwxe",   true,  "new"},
      {"cwx",    true,  "new"},
      {"cwe",    true,  "old"},
      {"cwd",    true,  "old"},
      {"cwdx",   true,  "old"},
      {"cwfxd",  true,  "old"},
      {"cwfx",   true,  "new"},
      {"cwxd",   true,  "old"},
      {"cwxde",  true,  "old"},
      {"cwxd",   false, ""},
      {"cwe",    false, ""},
      {"cwfxe",  false, "new"},
      {"cwxcwe", true,  "new"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.steps) + (c.earlier ? " over a file" : ""));
    TempDir dir;
    if (c.earlier) testing_support::write_file(dir.file("OUT.GIF"), EARLIER);
    pc::Config config = testing_support::test_config(dir.path());
    if (std::strchr(c.steps, 'f')) config.disk_free = 3;
    TestMachine tm(config);
    int16_t h = platform::NO_HANDLE;
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'c':
          h = platform::dos_create("OUT.GIF");
          ASSERT_NE(h, platform::NO_HANDLE);
          // Until then the earlier file is there, whole.
          if (c.earlier && step == c.steps) {
            EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")), EARLIER);
          }
          break;
        case 'w':
          EXPECT_EQ(platform::dos_write(h, NEW.data(), 3), 3);
          break;
        case 'f':
          EXPECT_EQ(platform::dos_write(h, "more", 4), 0);
          break;
        case 'x':
          EXPECT_EQ(platform::dos_close(h), 0);
          break;
        case 'd':
          EXPECT_EQ(platform::dos_delete("OUT.GIF"), 0);
          break;
        case 'e':
          tm.m.end_program();
          break;
      }
    }
    tm.m.end_program();
    if (*c.seen) {
      EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")),
                std::vector<uint8_t>(c.seen, c.seen + 3));
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"OUT.GIF"});
    } else {
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    }
  }
}

// Where an earlier file can go back neither after a delete nor after a
// failed close, it stays under its kept name and the machine names it: never
// lost with the new one. Run once more in a process of its own under strace,
// which refuses the renames that would bring it back.
TEST(DosFiles, AnEarlierFileThatCannotGoBackIsKeptAndNamed) {
  struct Case {
    const char* what;
    const char* inject;
    const char* steps;  // as above
  };
  const Case cases[] = {
      {"linked, deleted", "-e inject=rename:error=EIO:when=2", "cwxde"},
      {"moved aside, new one refused", "-e inject=link:error=EPERM -e inject=rename:error=EIO",
       "cwxe"},
  };
  const char* in_child = std::getenv("SNIPORA_RENAMES_REFUSED");
  if (!in_child) {
    if (!testing_support::on_path("strace")) GTEST_SKIP() << "no strace";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      int status = -1;
      std::string out = testing_support::run_shell(
          std::string("SNIPORA_RENAMES_REFUSED='") + c.steps +
              "' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=link,rename " +
              c.inject + " /proc/" + std::to_string(::getpid()) +
              "/exe --gtest_filter=DosFiles.AnEarlierFileThatCannotGoBackIsKeptAndNamed 2>&1",
          &status);
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    }
    return;
  }
  const std::vector<uint8_t> EARLIER = {'o', 'l', 'd'};
  TempDir dir;
  testing_support::write_file(dir.file("OUT.GIF"), EARLIER);
  pc::Config config = testing_support::test_config(dir.path());
  TestMachine tm(config);
  int16_t h = platform::dos_create("OUT.GIF");
  ASSERT_NE(h, platform::NO_HANDLE);
  EXPECT_EQ(platform::dos_write(h, "new", 3), 3);
  bool deleted = std::strchr(in_child, 'd');
  // Without the delete, it is the close that fails.
  EXPECT_EQ(platform::dos_close(h) == 0, deleted);
  if (deleted) {
    EXPECT_EQ(platform::dos_delete("OUT.GIF"), 0);
  }
  tm.m.end_program();
  std::string kept = ".OUT.GIF.snipora-earlier-" + std::to_string(::getpid());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kept});
  EXPECT_EQ(testing_support::read_file(dir.file(kept)), EARLIER);
  EXPECT_NE(tm.console.find("it is kept as " + dir.file(kept)), std::string::npos) << tm.console;
}

// One int 21h write of `n` bytes (up to 64 KB, more than the program's own
// calls pass at once) from conventional memory; the count it answers.
uint16_t write_call(int16_t handle, uint16_t n) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(pc::dosfn::WRITE << 8);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = n;
  r.ds = 0x2000;
  r.dx = 0;
  pc::int86(pc::INT_DOS, r);
  EXPECT_FALSE(r.carry);
  return r.ax;
}

// A real disk that fills up part-way: each write answers for its own bytes,
// with the host's errno kept for the explanation.
TEST(DosFiles, ARealFullDiskAnswersEachWriteWithItsOwnBytes) {
  testing_support::SmallDisk disk("32k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  TestMachine tm(testing_support::test_config(disk.path()));
  int16_t h = platform::dos_create("FULL.GIF");
  ASSERT_NE(h, platform::NO_HANDLE);
  EXPECT_EQ(write_call(h, 10000), 10000);
  // The disk takes 32 KB of the 64 KB sent at this call: 22768 of its bytes.
  uint16_t part = write_call(h, 60000);
  EXPECT_GT(part, 0);
  EXPECT_LT(part, 60000);
  ASSERT_TRUE(tm.m.record.dos_failure);
  EXPECT_EQ(tm.m.record.dos_failure->host_errno, ENOSPC);
  EXPECT_EQ(write_call(h, 1), 0);
  platform::dos_close(h);
  EXPECT_EQ(platform::dos_delete("FULL.GIF"), 0);
  EXPECT_EQ(entries(disk.path()), std::vector<std::string>{});
}

TEST(DosFiles, ASaveInProgressIsATemporaryThatSaysWhatItIs) {
  TempDir dir;
  testing_support::write_file(dir.file("OUT.GIF"), {'o'});
  TestMachine tm(testing_support::test_config(dir.path()));
  int16_t h = platform::dos_create("OUT.GIF");
  platform::dos_write(h, "new", 3);
  std::string temp = ".OUT.GIF.snipora-partial-" + std::to_string(::getpid());
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{temp, "OUT.GIF"}));
  pc::discard_staged_files_now();  // what a signal does
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"OUT.GIF"});
}

TEST(DosFiles, ASaveKeepsTheDestinationsLinkAndMode) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  testing_support::write_file(dir.file("real/out.gif"), {'o'});
  std::filesystem::permissions(dir.file("real/out.gif"), std::filesystem::perms(0640));
  std::filesystem::create_symlink("real/out.gif", dir.file("OUT.GIF"));
  testing_support::write_file(dir.file("RO.GIF"), {'r'});
  std::filesystem::permissions(dir.file("RO.GIF"), std::filesystem::perms(0444));
  TestMachine tm(testing_support::test_config(dir.path()));
  int16_t h = platform::dos_create("OUT.GIF");
  platform::dos_write(h, "new", 3);
  platform::dos_close(h);
  tm.m.end_program();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("OUT.GIF")));
  EXPECT_EQ(testing_support::read_file(dir.file("real/out.gif")).size(), 3u);
  EXPECT_EQ(std::filesystem::status(dir.file("real/out.gif")).permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"OUT.GIF", "RO.GIF", "real"}));
  // A file that may not be written is not replaced either (if the test runs as root, it may).
  if (::geteuid() != 0) {
    EXPECT_EQ(platform::dos_create("RO.GIF"), platform::NO_HANDLE);
  }
}

TEST(DosFiles, DevicesAnswerInEveryFolder) {
  TempDir dir;
  pc::Config with_ems = testing_support::test_config(dir.path());
  {
    TestMachine tm(with_ems);
    int16_t h = platform::dos_open("EMMXXXX0");
    ASSERT_NE(h, platform::NO_HANDLE);
    EXPECT_TRUE(platform::dos_device_info(h) & pc::DEVINFO_CHAR_DEVICE);
    platform::dos_close(h);
    h = platform::dos_open("C:\\ANY\\NUL.TXT");
    ASSERT_NE(h, platform::NO_HANDLE);
    EXPECT_TRUE(platform::dos_device_info(h) & pc::DEVINFO_CHAR_DEVICE);
    platform::dos_close(h);
  }
  pc::Config without_ems = testing_support::test_config(dir.path());
  without_ems.ems_kb = 0;
  TestMachine tm(without_ems);
  EXPECT_EQ(platform::dos_open("EMMXXXX0"), platform::NO_HANDLE);
}

TEST(DosFiles, TrueNameIsTheSameForEveryNameOfOneFile) {
  TempDir dir;
  // A folder deep enough that no full path of it fits in a DOS name.
  std::string deep = "sub";
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(50, char('a' + i));
  std::filesystem::create_directories(dir.file(deep));
  testing_support::write_file(dir.file(deep + "/cat.gif"), {1});
  std::filesystem::create_symlink("cat.gif", dir.file(deep + "/link.gif"));
  std::filesystem::create_hard_link(dir.file(deep + "/cat.gif"), dir.file(deep + "/hard.gif"));
  testing_support::write_file(dir.file(deep + "/dog.gif"), {1});
  TestMachine tm(testing_support::test_config(dir.file(deep)));
  char cat[platform::TRUENAME_SIZE], other[platform::TRUENAME_SIZE];
  ASSERT_TRUE(platform::dos_truename("CAT.GIF", cat));
  for (const char* same : {"cat.gif", ".\\CAT.GIF", "C:\\..\\CAT.GIF", "LINK.GIF", "HARD.GIF"}) {
    SCOPED_TRACE(same);
    ASSERT_TRUE(platform::dos_truename(same, other));
    EXPECT_STREQ(cat, other);
  }
  // Another file, and names that are not there yet, are never the same.
  for (const char* different : {"DOG.GIF", "NEW.GIF", "CAT"}) {
    SCOPED_TRACE(different);
    if (platform::dos_truename(different, other)) {
      EXPECT_STRNE(cat, other);
    }
  }
}

// A name not there yet is named by its folder's real path, also for the
// host's root and a folder directly under it (C: standing for that root).
TEST(DosFiles, TheTrueNameOfANewFileNearTheRoot) {
  TestMachine tm(testing_support::test_config(""));
  for (const char* path : {"/SNIPORA-NOT-THERE.GIF", "/TMP/SNIPORA-NOT-THERE.GIF"}) {
    SCOPED_TRACE(path);
    char name[platform::TRUENAME_SIZE];
    ASSERT_TRUE(platform::dos_truename(path, name));
    EXPECT_STREQ(name, path);
  }
}

TEST(DosFiles, DotDotAtTheRootOfCStaysThere) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("c/sub"));
  testing_support::write_file(dir.file("c/in.gif"), {7});
  testing_support::write_file(dir.file("above.gif"), {9});
  TestMachine tm(testing_support::test_config(dir.file("c")));
  for (const char* name :
       {"..\\IN.GIF", "C:\\..\\..\\IN.GIF", "SUB\\..\\..\\IN.GIF", "C:..\\IN.GIF"}) {
    SCOPED_TRACE(name);
    int16_t h = platform::dos_open(name);
    ASSERT_NE(h, platform::NO_HANDLE);
    char b = 0;
    EXPECT_EQ(platform::dos_read(h, &b, 1), 1);
    EXPECT_EQ(b, 7);
    platform::dos_close(h);
  }
  EXPECT_EQ(platform::dos_open("..\\ABOVE.GIF"), platform::NO_HANDLE);
  // A leading '/' is C:'s root too: the host's absolute path is not reached.
  EXPECT_EQ(platform::dos_open(dir.file("c/sub/../../above.gif").c_str()), platform::NO_HANDLE);
  EXPECT_EQ(platform::dos_open(dir.file("above.gif").c_str()), platform::NO_HANDLE);
}

TEST(DosFiles, TheMachineClosesWhatTheProgramLeftOpen) {
  TempDir dir;
  TestMachine tm(testing_support::test_config(dir.path()));
  platform::dos_create("A.GIF");
  platform::dos_create("B.GIF");
  EXPECT_EQ(tm.m.dos.open_files(), 2u);
  tm.m.end_program();
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
}

}  // namespace
