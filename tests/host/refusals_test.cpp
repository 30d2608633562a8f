// The host's line after a refusal: the host file the DOS name led to, and
// what the host finds there.
#include "host/refusals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestMachine;

std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

const std::vector<uint8_t> PNG = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

TEST(Refusals, ASourceFileIsToldWhatItIs) {
  struct Case {
    const char* what;
    std::vector<uint8_t> content;
    const char* reason;
  };
  std::vector<uint8_t> prefixed(128, 0);
  for (char c : std::string("GIF8")) prefixed.push_back(static_cast<uint8_t>(c));
  // clang-format off
  const Case cases[] = {
      {"a PNG", PNG, "is a PNG picture, not a GIF"},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "is a JPEG picture, not a GIF"},
      {"a BMP", bytes(std::string("BM\x36\0\x0c\0\0\0\0\0\x36\0\0\0", 14)), "is a BMP picture, not a GIF"},
      {"a WebP", bytes(std::string("RIFF\x24\0\0\0WEBPVP8 ", 16)), "is a WebP picture, not a GIF"},
      {"a TIFF, Intel order", bytes(std::string("II*\0\x08\0\0\0", 8)), "is a TIFF picture, not a GIF"},
      {"a TIFF, Motorola order", bytes(std::string("MM\0*\0\0\0\x08", 8)), "is a TIFF picture, not a GIF"},
      {"nothing", {}, "is empty"},
      {"a signature cut short", bytes("GIF8"), "is cut short: it ends after 4 bytes, inside the GIF signature"},
      {"a prefix and a signature cut short", prefixed, "is cut short: it ends after 132 bytes, inside the GIF signature"},
      {"a screen descriptor cut short", bytes(std::string("GIF89a\x01\0\x01\0", 10)), "is cut short: it ends after 10 bytes, inside its screen descriptor"},
      {"a global colour table cut short", bytes(std::string("GIF89a\x01\0\x01\0\x81\0\0\0\0\0", 16)), "is cut short: it ends after 16 bytes, inside its global colour table"},
      {"a table of 4 colours cut short", bytes(std::string("GIF89a\x01\0\x01\0\x81\0\0" "0123456789a", 24)), "is cut short: it ends after 24 bytes, inside its global colour table"},
      {"a whole table of 4 colours and nothing after it", bytes(std::string("GIF89a\x01\0\x01\0\x81\0\0" "0123456789ab", 25)), "is cut short: it ends after 25 bytes, after its header, before any image"},
      {"an extension cut short", bytes(std::string("GIF89a\x01\0\x01\0\0\0\0" "\x21\xfe\x03" "ab", 18)), "is cut short: it ends after 18 bytes, inside an extension, before any image"},
      {"a GIF with a bad block", bytes(std::string("GIF89a\x01\0\x01\0\0\0\0\x99", 14)), "is a GIF file whose blocks are damaged (one starts with none of 2Ch, 21h, 3Bh)"},
      {"text", bytes("hello, world\n"), "is not a GIF file (it starts with neither GIF87a nor GIF89a)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing_support::write_file(dir.file("pic.gif"), c.content);
    TestMachine tm(testing_support::test_config(dir.path()));
    EXPECT_EQ(host::explain_source(tm.m.dos, "PIC.GIF"),
              "snipora: " + dir.file("pic.gif") + ": " + c.reason);
  }
}

TEST(Refusals, ASourceThatIsNotThereIsLookedForAndItsNamesakeNamed) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("pics"));
  testing_support::write_file(dir.file("pics/photo.png"), PNG);
  testing_support::write_file(dir.file("pics/cat.gif89"), bytes("GIF89a\x01\0\x01\0\0\0\0;"));
  std::filesystem::create_directory(dir.file("pics/folder.gif"));
  TestMachine tm(testing_support::test_config(dir.path()));
  const std::string pics = dir.file("pics");
  // clang-format off
  const std::pair<const char*, std::string> cases[] = {
      {"PICS\\NOTHERE.GIF", pics + "/NOTHERE.GIF: no such file (looked in " + pics + ")"},
      {"PICS\\PHOTO.GIF", pics + "/PHOTO.GIF: no such file (looked in " + pics + "); photo.png there is a PNG picture, not a GIF (the name was given the extension .GIF)"},
      {"PICS\\CAT.GIF", pics + "/CAT.GIF: no such file (looked in " + pics + "); cat.gif89 there is a GIF file, but the name was given the extension .GIF"},
      {"PICS\\FOLDER.GIF", pics + "/folder.gif: is a folder, not a file"},
      {"NODIR\\PIC.GIF", dir.file("NODIR") + ": no such folder"},
      {"PICS\\NODIR\\PIC.GIF", pics + "/NODIR: no such folder"},
  };
  // clang-format on
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host::explain_source(tm.m.dos, name), "snipora: " + reason);
  }
  EXPECT_EQ(host::explain_source(tm.m.dos, "D:PIC.GIF"),
            "snipora: D:PIC.GIF: no such drive (there is only C:)");
}

TEST(Refusals, ADestinationIsToldWhyItCouldNotBeWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("PART.GIF"));
  pc::Config full = testing_support::test_config(dir.path());
  full.disk_free = 0;
  {
    TestMachine tm(testing_support::test_config(dir.path()));
    EXPECT_EQ(host::explain_destination(tm.m.dos, "NODIR\\PART.GIF"),
              "snipora: " + dir.file("NODIR") + ": no such folder");
    EXPECT_EQ(host::explain_destination(tm.m.dos, "PART.GIF"),
              "snipora: " + dir.file("PART.GIF") + ": is a folder, not a file");
  }
  {
    TestMachine tm(full);
    EXPECT_EQ(host::explain_destination(tm.m.dos, "OTHER.GIF"),
              "snipora: " + dir.file("OTHER.GIF") + ": the disk is full");
  }
}

TEST(Refusals, ADestinationFolderThatIsNotWritableIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  std::filesystem::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0555);
  TestMachine tm(testing_support::test_config(dir.path()));
  EXPECT_EQ(platform::dos_create("LOCKED\\PART.GIF"), platform::NO_HANDLE);
  EXPECT_EQ(host::explain_destination(tm.m.dos, "LOCKED\\PART.GIF"),
            "snipora: " + dir.file("locked") + ": the folder is not writable");
  ::chmod(dir.file("locked").c_str(), 0755);
}

TEST(Refusals, OnlyARunThatEndedWithTheRefusalIsExplained) {
  TempDir dir;
  TestMachine tm(testing_support::test_config(dir.path()));
  struct Case {
    const char* console;
    int status;
    bool explained;
  };
  const Case cases[] = {
      {"\x1b[K\rError code 1 unpacking PIC.GIF", 4, true},
      {"\x1b[K\rError 1 creating NODIR\\PART.GIF", 5, true},
      {"\x1b[K\rInvalid destination fragment - aborting", 5, false},
      {"\x1b[K\rError entering graphics mode", 5, false},
      {"\x1b[K\rDithering PIC.GIF\x1b[K\rError 1 creating NODIR\\PART.GIF", 0, false},
      {"\x1b[K\rDithering PIC.GIF\x1b[K\rAborting NODIR\\PART.GIF", 5, true},
      {"\x1b[K\rDithering PIC.GIF\x1b[K\rAborting NODIR\\PART.GIF", 0, false},
      {"\x1b[K\rAborting PART.GIF\x1b[K\rInvalid destination fragment - aborting", 5, false},
      {"\x1b[K\rI can't find a mouse driver... I like mice.", 3, false},
      {"", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    host::RefusalWatch watch;
    // In pieces, as the console flushes it.
    std::string text = c.console;
    for (size_t at = 0; at < text.size(); at += 5) watch.seen(text.substr(at, 5));
    for (int i = 0; i < 20; ++i) watch.seen("\x1b[H\x1b[2J banner line after the message\r\n");
    EXPECT_EQ(watch.explain(c.status, tm.m.dos, "PIC.GIF", "NODIR\\PART.GIF").empty(),
              !c.explained);
  }
}

}  // namespace
