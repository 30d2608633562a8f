// The host's line after a refusal: the host file the DOS name led to, and
// what the host finds there.
#include "host/refusals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gifread/gifread.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/record.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestMachine;

// The string's own length decides how many bytes come out. A bare literal is measured to its first
// zero byte, which is why the signature table below gives a length wherever zeros stand inside.
std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The eight signature bytes and the length field of the first chunk, 13; no picture follows, so
// naming the type has to work from the start of the file alone.
const std::vector<uint8_t> PNG = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

TEST(Refusals, ASourceFileIsToldWhatItIs) {
  // The cut GIFs follow the layout of the format: 6 bytes of signature and 7 of screen descriptor
  // make 13. Flags of 81h announce a table of 2^(1+1) = 4 colours, 12 bytes more, so a file of 24
  // bytes ends inside the table and one of 25 just after it. With flags of 0 the first block
  // starts at byte 13.
  struct Case {
    const char* what;
    // Some literals are written in two pieces because an escape takes in the digits after it: \0
    // would swallow the 0 of "0123456789a", and \x03 the letters "ab".
    std::vector<uint8_t> content;
    const char* reason;
  };
  // 128 bytes of prefix and the 4 of "GIF8" give the 132 in the expected line: a signature is
  // looked for behind a prefix too, and the length told is that of the whole file.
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
      {"a GIF with a bad block", bytes(std::string("GIF89a\x01\0\x01\0\0\0\0\x99", 14)), "is a GIF file whose blocks are damaged (the one at byte 13 starts with none of 2Ch, 21h, 3Bh)"},
      {"text", bytes("hello, world\n"), "is not a GIF file (it starts with neither GIF87a nor GIF89a)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing_support::write_file(dir.file("pic.gif"), c.content);
    // gif_read is given no machine, yet what it does shows up in tm.m, so the machine must exist
    // before the read. A new one for each case keeps an earlier refusal out of its record.
    TestMachine tm(testing_support::test_config(dir.path()));
    EXPECT_NE(gif_read("PIC.GIF"), GIF_READ_OK);
    EXPECT_EQ(host::explain_source(tm.m.dos, tm.m.record, "PIC.GIF"),
              "snipora: " + dir.file("pic.gif") + ": " + c.reason);
  }
}

// No gif_read comes before these questions, so the answers rest on the name and on what the folder
// holds. A file that is missing is told in the DOS name's capitals, one that exists in the host's
// own spelling, as with folder.gif. Of a path that breaks off, the first folder missing is named.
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
    EXPECT_EQ(host::explain_source(tm.m.dos, tm.m.record, name), "snipora: " + reason);
  }
  // This stands outside the table because a drive that does not exist leads to no host path: the
  // line repeats the DOS name as it was given.
  EXPECT_EQ(host::explain_source(tm.m.dos, tm.m.record, "D:PIC.GIF"),
            "snipora: D:PIC.GIF: no such drive (there is only C:)");
}

// Nothing is created before the questions: a missing folder, a folder in the file's place and a
// full disk must each be found by looking. The blocks end the first machine before the second,
// with its full disk, begins.
TEST(Refusals, ADestinationIsToldWhyItCouldNotBeWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("PART.GIF"));
  pc::Config full = testing_support::test_config(dir.path());
  full.disk_free = 0;
  {
    TestMachine tm(testing_support::test_config(dir.path()));
    EXPECT_EQ(host::explain_destination(tm.m.dos, tm.m.record, "NODIR\\PART.GIF"),
              "snipora: " + dir.file("NODIR") + ": no such folder");
    EXPECT_EQ(host::explain_destination(tm.m.dos, tm.m.record, "PART.GIF"),
              "snipora: " + dir.file("PART.GIF") + ": is a folder, not a file");
  }
  {
    TestMachine tm(full);
    EXPECT_EQ(host::explain_destination(tm.m.dos, tm.m.record, "OTHER.GIF"),
              "snipora: " + dir.file("OTHER.GIF") + ": the disk is full");
  }
}

TEST(Refusals, ADestinationFolderThatIsNotWritableIsNamed) {
  // For root the create below would succeed in spite of the folder's mode, and there would be no
  // refusal to explain.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  std::filesystem::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0555);
  TestMachine tm(testing_support::test_config(dir.path()));
  // This really tries the create, so the explanation is checked against a refusal that took place.
  // EXPECT rather than ASSERT lets the test go on to give the folder its write permission back.
  EXPECT_EQ(platform::dos_create("LOCKED\\PART.GIF"), platform::NO_HANDLE);
  EXPECT_EQ(host::explain_destination(tm.m.dos, tm.m.record, "LOCKED\\PART.GIF"),
            "snipora: " + dir.file("locked") + ": the folder is not writable");
  ::chmod(dir.file("locked").c_str(), 0755);
}

// The lines come from what the program told the machine's record, never
// from the words on its screen: the same record explains a run whatever the
// screen said, and screen words alone explain nothing.
TEST(Refusals, ARunIsExplainedFromItsRecordNotItsScreen) {
  using namespace pc::recorded;
  struct Event {
    uint8_t event;
    // Values that may not fit 16 bits come as two words, the low one first: F0A4h and 000Bh are
    // 782500 bytes, which is 2500 rows of 313 bytes at 8 pixels a byte, and 765 KB when rounded
    // up. A coordinate of FFFFh is -1, hence a rectangle outside the picture.
    std::vector<uint16_t> words;
  };
  struct Case {
    const char* what;
    // The events stand in the order they are recorded, and that order counts: of two IMAGE_BEGUN
    // events the second is the 0 x 5 one, so the line speaks of image 2. SAVE_ASKED gives corners
    // that both belong to the rectangle, so 0,0 to 3,3 is 4 x 4.
    std::vector<Event> record;
    const char* screen;  // the old words for it, shown without a record
    // The status the run ended with. It decides along with the record: SAVE_NO_RECTANGLE gets a
    // line at status 5 and none at 0.
    int status;
    const char* reason;  // after "snipora: <dir>/"; null: no line
  };
  // clang-format off
  const Case cases[] = {
      {"refused source", {{SOURCE_REFUSED, {1}}}, "Error code 1 unpacking PIC.GIF", 4, "PIC.GIF: no such file (looked in @)"},
      {"save too small", {{IMAGE_BEGUN, {90, 112}}, {IMAGE_READ, {}}, {SAVE_ASKED, {0, 0, 3, 3}}, {SAVE_TOO_SMALL, {4, 4}}}, "Invalid destination fragment - aborting", 5, "PART.GIF: not saved: the rectangle is 4 x 4 pixels, and a fragment is 8 x 8 pixels at least"},
      {"save outside", {{SAVE_ASKED, {0xFFFF, 0, 20, 20}}, {SAVE_OUTSIDE, {}}}, "Invalid destination fragment - aborting", 5, "PART.GIF: not saved: the rectangle reaches outside the picture"},
      {"End with no rectangle", {{IMAGE_BEGUN, {8, 8}}, {IMAGE_READ, {}}, {SAVE_NO_RECTANGLE, {}}}, "Aborting PART.GIF", 5, "PART.GIF: not saved: no rectangle was on the screen when End was pressed (a scroll step with the button up wipes it)"},
      {"the same, ended well", {{IMAGE_BEGUN, {8, 8}}, {IMAGE_READ, {}}, {SAVE_NO_RECTANGLE, {}}}, "Aborting PART.GIF", 0, nullptr},
      {"graphics refused", {{IMAGE_BEGUN, {8, 8}}, {IMAGE_READ, {}}, {GRAPHICS_REFUSED, {}}}, "Error entering graphics mode", 5, nullptr},
      {"no image", {}, "", 0, "PIC.GIF: holds no picture (a whole GIF file without an image)"},
      {"an image read", {{IMAGE_BEGUN, {8, 8}}, {IMAGE_READ, {}}, {SAVE_ABANDONED, {}}}, "Dithering PIC.GIF", 0, nullptr},
      {"an empty image", {{IMAGE_BEGUN, {8, 8}}, {IMAGE_BEGUN, {0, 5}}, {MEMORY_REFUSED, {pc::memfor::DITHER_BUFFER, 0, 0}}}, "Error allocating memory for dithering buffer", 1, "PIC.GIF: has no picture to show: its image 2 is 0 x 5 pixels"},
      {"a picture too large", {{IMAGE_BEGUN, {2500, 2500}}, {MEMORY_REFUSED, {pc::memfor::DITHER_BUFFER, 0xF0A4, 0x000B}}}, "Error allocating memory for dithering buffer", 1, "PIC.GIF: image 1 is 2500 x 2500 pixels, too large to show: its black-and-white copy needs 765 KB of conventional memory, which holds 600 KB at most (560 KB on this machine, SNIPORA_CONV_KB); EMS holds only the picture itself. The largest square picture that can be shown is about 2136 x 2136 here, 2216 x 2216 with 600 KB"},
      {"no mouse", {}, "I can't find a mouse driver... I like mice.", 3, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The first pass has the record and an empty screen, the second the screen words and an empty
    // record, so neither can stand in for the other unnoticed.
    for (bool recorded : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (recorded ? ", recorded" : ", on the screen only"));
      // The folder stays empty in all cases. The refused source relies on that, as its line says
      // there is no such file.
      TempDir dir;
      TestMachine tm(testing_support::test_config(dir.path()));
      if (recorded)
        for (const Event& e : c.record) platform::record(e.event, e.words.data(), e.words.size());
      else
        platform::con_printf("\r%s", c.screen);
      std::string reason = c.reason ? c.reason : "";
      // '@' stands for the folder, whose name is known only now. It is replaced before the prefix
      // goes on, so an '@' in the folder's own path cannot be mistaken for it.
      if (size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir.path());
      std::string expected = c.reason ? "snipora: " + dir.path() + "/" + reason : "";
      // Screen words alone: as if nothing happened, so a run that ended
      // well read no picture.
      if (!recorded)
        expected = c.status == 0 ? "snipora: " + dir.file("PIC.GIF") +
                                       ": holds no picture (a whole GIF file without an image)"
                                 : "";
      EXPECT_EQ(host::explain_run(c.status, tm.m, "PIC.GIF", "PART.GIF"), expected);
    }
  }
}

}  // namespace
