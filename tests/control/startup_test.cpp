// The program's entry: names, switches, banner, and the ways out before reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/startup.h"
#include "display/display_type.h"
#include "pc/bios.h"
#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestMachine;

// Runs the program's entry with "SNIPORA" put in as argv[0]. The status comes back the same way
// whether the entry returns or program_exit throws, and the console is flushed before a test looks
// at its text.
int run(std::vector<const char*> args) {
  args.insert(args.begin(), "SNIPORA");
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  int status;
  try {
    status = snipora_main(static_cast<int>(argv.size()), argv.data());
  } catch (const pc::ProgramExit& e) {
    status = e.status;
  }
  pc::machine().console.flush();
  return status;
}

// Only the last component is cut: "a.b.c" becomes a.GIF, while the dot in "c:\my.dir\cat" stays.
// Backslash, slash and the drive's colon all have to leave the path before the name intact.
TEST(Startup, FileNamesAreCutAtTheFirstDotOfTheirLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"picture", "picture.GIF"},
      {"pic.tif", "pic.GIF"},
      {"a.b.c", "a.GIF"},
      {"..\\pics\\cat", "..\\pics\\cat.GIF"},
      {"c:\\my.dir\\cat", "c:\\my.dir\\cat.GIF"},
      {"./pics/cat", "./pics/cat.GIF"},
      {"c:cat.x", "c:cat.GIF"},
  };
  for (auto [typed, built] : cases) {
    char buffer[NAME_MAX_CHARS + 1] = {};
    ASSERT_TRUE(make_file_name(buffer, typed, "GIF")) << typed;
    EXPECT_STREQ(buffer, built) << typed;
  }
}

// 76 letters, the dot and "GIF" make 80 characters, the longest name that fits; 77 letters would
// make 81. The second half checks that the refusal also reaches the user as a usage error.
TEST(Startup, ANameThatDoesNotFitIsRefused) {
  std::string long76(76, 'a'), long77(77, 'a');
  char buffer[NAME_MAX_CHARS + 1] = {};
  EXPECT_TRUE(make_file_name(buffer, long76.c_str(), "GIF"));
  EXPECT_EQ(std::string(buffer).size(), 80u);
  EXPECT_FALSE(make_file_name(buffer, long77.c_str(), "GIF"));

  TestMachine tm;
  EXPECT_EQ(run({long77.c_str(), "part"}), platform::EXIT_USAGE);
  EXPECT_NE(tm.console.find("Name too long"), std::string::npos);
}

TEST(Startup, SwitchesCountOnTheirFirstFourCharacters) {
  // clang-format off
  const std::pair<const char*, int16_t> cases[] = {
      {"/CGA",  DISPLAY_CGA},
      {"/ega",  DISPLAY_EGA},
      {"/Vga",  DISPLAY_VGA_FORCED},
      {"/VGAX", DISPLAY_VGA_FORCED},
      {"/her",  DISPLAY_HERCULES},
      {"/VG",   DISPLAY_NONE},
      {"VGA",   DISPLAY_NONE},
      {"/MDA",  DISPLAY_NONE},
  };
  // clang-format on
  for (auto [sw, type] : cases) {
    SCOPED_TRACE(sw);
    TempDir dir;
    pc::Config c = testing_support::test_config();
    c.drive_c = dir.path();
    TestMachine tm(c);
    // The variable is global, so a case that expects DISPLAY_NONE would otherwise see the type
    // left by the case before it.
    forced_display_type = DISPLAY_NONE;
    // The folder is empty, so the run ends at the absent source, after the switch has been taken
    // in. The extra fourth argument must not disturb it.
    EXPECT_EQ(run({"missing", "part", sw, "ignored"}), platform::EXIT_UNPACK);
    EXPECT_EQ(forced_display_type, type);
  }
}

// The typed extension is replaced as well as the case changed: "pics\cat.tif" is looked for as
// PICS\CAT.GIF.
TEST(Startup, NamesAreUpperCasedAndAMissingSourceIsReported) {
  TempDir dir;
  pc::Config c = testing_support::test_config();
  c.drive_c = dir.path();
  TestMachine tm(c);
  EXPECT_EQ(run({"pics\\cat.tif", "part"}), platform::EXIT_UNPACK);
  EXPECT_STREQ(source_name, "PICS\\CAT.GIF");
  EXPECT_STREQ(dest_name, "PART.GIF");
  EXPECT_NE(tm.console.find("Error code 1 unpacking PICS\\CAT.GIF"), std::string::npos);
}

TEST(Startup, SourceAndDestinationNamingOneFileAreRefused) {
  TempDir dir;
  testing_support::write_file(dir.file("cat.gif"), {'G', 'I', 'F'});
  pc::Config c = testing_support::test_config();
  c.drive_c = dir.path();
  TestMachine tm(c);
  // The two arguments differ as text, but both come to CAT.GIF in the root of drive C, so
  // comparing the strings alone would not catch them.
  EXPECT_EQ(run({"cat", "C:\\CAT.TIF"}), platform::EXIT_USAGE);
  EXPECT_NE(tm.console.find("same file"), std::string::npos);
  // Still three bytes long: the refusal came before the destination was created, which would have
  // emptied the source.
  EXPECT_EQ(testing_support::read_file(dir.file("cat.gif")).size(), 3u);
}

TEST(Startup, UsageAfterTheBannerWhenANameIsMissing) {
  TestMachine tm;
  EXPECT_EQ(run({"cat"}), platform::EXIT_USAGE);
  size_t banner = tm.console.find("Snipora version 1.3");
  size_t usage = tm.console.find("Arguments:   SNIPORA <source file> <destination file>");
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(usage, std::string::npos);
  EXPECT_LT(banner, usage);
  EXPECT_NE(tm.console.find("or END to save the fragment."), std::string::npos);
}

// Both the mouse and the names are lacking here, so the status and the absent usage text show
// which check comes first.
TEST(Startup, WithoutAMouseDriverTheMouseComesBeforeTheNames) {
  pc::Config c = testing_support::test_config();
  c.mouse = false;
  TestMachine tm(c);
  EXPECT_EQ(run({}), platform::EXIT_NO_MOUSE);
  EXPECT_NE(tm.console.find("Snipora version 1.3"), std::string::npos);
  EXPECT_NE(tm.console.find("I can't find a mouse driver... I like mice."), std::string::npos);
  EXPECT_EQ(tm.console.find("Arguments:"), std::string::npos);
}

// The bytes the program hands the BIOS, before the screen translates them.
std::string teletype;
pc::Handler real_video = nullptr;
// Notes the character of each teletype call, then passes every call on, so the screen and the
// other video functions go on working.
void record_video(pc::Regs& r) {
  if (r.ah() == pc::videofn::TELETYPE) teletype.push_back(static_cast<char>(r.al()));
  real_video(r);
}

TEST(Startup, TheBannerIsNineteenLinesOfSeventyEightColumns) {
  TestMachine tm;
  teletype.clear();
  // Has to be fetched before the vector is replaced; read afterwards it would be record_video
  // itself, which would then call itself without end.
  real_video = pc::get_vector(pc::INT_VIDEO);
  pc::set_vector(pc::INT_VIDEO, record_video);
  show_banner();
  ASSERT_EQ(teletype.substr(0, 2), "\r\n");
  std::vector<std::string> lines;
  // Starts after the leading line break and cuts at each CR LF. A last line without one fails the
  // test rather than being dropped.
  for (size_t at = 2; at < teletype.size();) {
    size_t end = teletype.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(teletype.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 19u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 78u) << line;
  // A full-width rule: one character at each end and 76 of fill make the 78 columns. Rows 0 and 18
  // close the box, 2 and 16 divide it.
  auto frame = [&](int i, char left, char fill, char right) {
    EXPECT_EQ(lines[i], std::string(1, left) + std::string(76, fill) + std::string(1, right)) << i;
  };
  frame(0, '\xDA', '\xC4', '\xBF');
  frame(2, '\xC6', '\xCD', '\xB5');
  frame(16, '\xC6', '\xCD', '\xB5');
  frame(18, '\xC0', '\xC4', '\xD9');
  // The remaining 15 of the 19 rows hold text between the box's two sides.
  for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}) {
    EXPECT_EQ(lines[i].front(), '\xB3') << i;
    EXPECT_EQ(lines[i].back(), '\xB3') << i;
  }
  EXPECT_EQ(lines[1].substr(0, 22), "\xB3 Snipora version 1.3 ");
}

// The break handler's answer of 0 makes the int 23h hook call program_exit, which throws
// ProgramExit.
TEST(Startup, CtrlBreakUnderTheAbortHandlerEndsTheRunThroughDos) {
  TestMachine tm;
  platform::ctrl_break_hook(break_abort_handler);
  tm.m.input.ctrl_break();
  pc::Regs r;
  r.ax = 0x0F00;
  try {
    // A mode query (0Fh), chosen only to give the pending break an interrupt call to surface in.
    // Coming back from it normally is the failure.
    pc::int86(pc::INT_VIDEO, r);
    FAIL();
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, platform::EXIT_ABORTED);
  }
  EXPECT_EQ(tm.output, "\r\n[ Program Aborted ]\r\n");
}

}  // namespace
