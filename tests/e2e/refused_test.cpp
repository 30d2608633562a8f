// Files the program cannot crop end with their message and status, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the program on pictures that it cannot show, or on selections and drives from which nothing
// can be saved, and checks the exit status and the console text. The cases build a fresh temporary
// folder, put the picture and an input script in it, and pass the script through SNIPORA_INPUT.
// The first two tests look at the program's own message and at the missing output file. The later
// ones also check the host's "snipora: " line, which is searched for from the program's message
// onwards, so the order of the two matters as well as their words.
struct Case {
  const char* file;  // among the test pictures; nullptr: no such file
  int status;
  const char* message;
};

constexpr Case CASES[] = {
    {nullptr, 4, "Error code 1 unpacking PIC.GIF"},
    {"empty-file.gif", 4, "Error code 2 unpacking PIC.GIF"},
    {"block-introducer-00-2x2.gif", 4, "Error code 3 unpacking PIC.GIF"},
    {"truncated-in-lzw-data-8x8.gif", 1, "Fatal error - Error reading data"},
    {"truncated-interlaced-36x28-hippo.gif", 1, "Fatal error - Error reading data"},
    {"lzw-codesize-12-2x2.gif", 1, "Fatal error - Bad LZW code size"},
    {"corrupt-lzw-bad-code-after-all-pixels-2x2.gif", 1, "Fatal error - Bad LZW code"},
    {"size-9000x1-wider-than-8192.gif", 1, "Fatal error - Image wider than 8192 pixels"},
    {"zero-size-screen-and-image.gif", 1, "Error allocating memory for dithering buffer"},
    {"no-images-1x1.gif", 0, ""},
    {"signature-gif90a-4x4.gif", 0, "Aborting PART.GIF"},
};

TEST(Refused, EveryFileEndsWithItsMessageAndStatus) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    testing_support::TempDir dir;
    // Without a file name nothing is copied, so PIC.GIF is missing and the run takes the path of a
    // source that cannot be opened.
    if (c.file)
      std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/" + c.file, dir.file("PIC.GIF"));
    // Esc leaves an image without saving it. Three of them, with waits between, let a file that
    // does get as far as the screen come to its end instead of leaving the run without input.
    std::ofstream(dir.file("script")) << "key Esc\nwait 1000\nkey Esc\nwait 1000\nkey Esc\n";
    auto run = testing_support::run_snipora({"pic", "part"},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    // Checked for the rows with status 0 too: ending normally after Esc must not create the output
    // either.
    EXPECT_FALSE(testing_support::file_exists(dir.file("part.gif")));
  }
}

TEST(Refused, WithoutAGraphicsAdapterNothingIsShownOrSaved) {
  // The picture itself is a readable one, so the adapter is what stops the run. Both values must
  // give the same status and message.
  for (const char* adapter : {"mda", "none"}) {
    SCOPED_TRACE(adapter);
    testing_support::TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                               dir.file("PIC.GIF"));
    std::ofstream(dir.file("script")) << "key End\n";
    auto run = testing_support::run_snipora(
        {"pic", "part"}, {{"SNIPORA_ADAPTER", adapter}, {"SNIPORA_INPUT", dir.file("script")}},
        dir.path());
    EXPECT_EQ(run.status, 5) << run.console;
    EXPECT_NE(run.console.find("Error entering graphics mode"), std::string::npos) << run.console;
    EXPECT_FALSE(testing_support::file_exists(dir.file("part.gif")));
  }
}

std::vector<uint8_t> bytes(const std::string& s) {
  // The braces pick the vector's iterator constructor, since string iterators cannot be list
  // elements of type uint8_t. Zero bytes are kept because the length comes from the string, and a
  // char such as \xfe becomes 0xFE even where char is signed.
  return {s.begin(), s.end()};
}

TEST(Refused, TheHostSaysAfterTheProgramWhyAndWhere) {
  const std::string hat = std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* script;
    // Text for SNIPORA_DISK_FREE, or null to leave the variable out.
    const char* disk_free;
    int status;
    const char* message;  // the program's own
    const char* reason;   // the host's, after "snipora: <folder>/"; null: no line
  };
  // Selects 81 x 101 pixels, which fits inside the 90 x 112 picture, and End then asks for the
  // save.
  constexpr const char* SAVE = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";
  // clang-format off
  const Case cases[] = {
      {"no such file", {"nothere", "part"}, "key Esc\n", nullptr, 4, "Error code 1 unpacking NOTHERE.GIF", "nothere.gif: no such file (looked in @)"},
      {"a PNG named on the command line", {"photo.png", "part"}, "key Esc\n", nullptr, 4, "Error code 1 unpacking PHOTO.GIF", "photo.gif: no such file (looked in @); photo.png there is a PNG picture, not a GIF (the name was given the extension .GIF)"},
      {"a PNG with a GIF's name", {"renamed", "part"}, "key Esc\n", nullptr, 4, "Error code 2 unpacking RENAMED.GIF", "renamed.gif: is a PNG picture, not a GIF"},
      {"no such folder", {"hat", "nodir/part"}, SAVE, nullptr, 5, "Error 1 creating NODIR/PART.GIF", "nodir: no such folder"},
      {"a full disk", {"hat", "part"}, SAVE, "800", 5, "Error 3 creating PART.GIF", "part.gif: the disk is full"},
      {"a selection too small", {"hat", "part"}, "move 0 0\npress\nmove 3 3\nrelease\nkey End\n", nullptr, 5, "Invalid destination fragment - aborting", "part.gif: not saved: the rectangle is 4 x 4 pixels, and a fragment is 8 x 8 pixels at least"},
      {"a GIF cut short before any image", {"cut", "part"}, "key Esc\n", nullptr, 4, "Error code 2 unpacking CUT.GIF", "cut.gif: is cut short: it ends after 25 bytes, after its header, before any image"},
      {"a GIF cut short inside an extension", {"cutext", "part"}, "key Esc\n", nullptr, 4, "Error code 2 unpacking CUTEXT.GIF", "cutext.gif: is cut short: it ends after 30 bytes, inside an extension, before any image"},
      {"a whole GIF with no image", {"noimage", "part"}, "key Esc\n", nullptr, 0, "", "noimage.gif: holds no picture (a whole GIF file without an image)"},
      {"an image of 0 x 0 pixels", {"empty", "part"}, "key Esc\n", nullptr, 1, "Error allocating memory for dithering buffer", "empty.gif: has no picture to show: its image 2 is 0 x 0 pixels"},
      {"an image of 5 x 0 pixels after a local colour table", {"flat", "part"}, "key Esc\n", nullptr, 1, "Error allocating memory for dithering buffer", "flat.gif: has no picture to show: its image 1 is 5 x 0 pixels"},
      {"an image of 0 x 3 pixels", {"thin", "part"}, "key Esc\n", nullptr, 1, "Error allocating memory for dithering buffer", "thin.gif: has no picture to show: its image 1 is 0 x 3 pixels"},
      {"End with no rectangle", {"hat", "part"}, "key End\n", nullptr, 5, "Aborting PART.GIF", "part.gif: not saved: no rectangle was on the screen when End was pressed (a scroll step with the button up wipes it)"},
      {"a rectangle wiped by a scroll step", {"sample", "part"}, "move 100 100\npress\nmove 300 200\nrelease\nmove 639 200\nwait 500\nmove 300 200\nkey End\n", nullptr, 5, "Aborting PART.GIF", "part.gif: not saved: no rectangle was on the screen when End was pressed (a scroll step with the button up wipes it)"},
      {"Esc", {"hat", "part"}, "move 0 0\npress\nmove 80 100\nrelease\nkey Esc\n", nullptr, 0, "Aborting PART.GIF", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    std::filesystem::copy_file(hat, dir.file("hat.gif"));
    // The eight-byte PNG signature and the length, 13, of the chunk after it. The same bytes are
    // written under two names: photo.png is looked for as photo.gif and not found, while
    // renamed.gif is opened and refused for its contents.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    testing_support::write_file(dir.file("photo.png"), png);
    testing_support::write_file(dir.file("renamed.gif"), png);
    // A screen of 4 colours; after it, a comment cut short, or the trailer.
    std::string header(
        "GIF89a\x02\0\x02\0\x81\0\0"
        "0123456789ab",
        25);
    // The header is 13 bytes of signature and screen description and 12 of colour table (4 entries
    // of 3 bytes), hence the 25 in the expected line. Its length is passed because it holds zero
    // bytes, and its literal is split so that the digits are not read as part of the \0 escape.
    testing_support::write_file(dir.file("cut.gif"), bytes(header));
    // The comment block promises 5 bytes and 2 follow, so the file ends after 25 + 3 + 2 = 30
    // bytes. The split literal keeps "ab" from being read as more hex digits of \x05.
    testing_support::write_file(dir.file("cutext.gif"), bytes(header + "\x21\xfe\x05"
                                                                       "ab"));
    testing_support::write_file(dir.file("noimage.gif"), bytes(header + ";"));
    // A comment, an image of 1 x 1 (clear, 0, end) and one of 0 x 0 (clear, end).
    const std::string one_pixel("\x02\x02\x44\x01\x00", 5), no_pixel("\x02\x01\x2c\x00", 4);
    // With a minimum code size of 2 the codes have three bits, clear is 4 and end is 5, packed
    // from the low bit up. One pixel gives 4 + 0 * 8 + 5 * 64 = 0x144, stored as 44 01; no pixel
    // gives 4 + 5 * 8 = 0x2C. The image of one pixel counts as the first, so the line must name
    // image 2.
    testing_support::write_file(dir.file("empty.gif"),
                                bytes(header + std::string("\x21\xfe\x01x\0", 5) +
                                      std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10) + one_pixel +
                                      std::string("\x2c\0\0\0\0\0\0\0\0\0", 10) + no_pixel + ";"));
    // A local table of 8 colours (24 bytes) before an image of no rows.
    testing_support::write_file(dir.file("flat.gif"),
                                bytes(header + std::string("\x2c\0\0\0\0\x05\0\0\0\x82", 10) +
                                      std::string(24, '\x2c') + no_pixel + ";"));
    // Here the width is zero and the height is not, the reverse of flat.gif: one empty side is
    // enough for the refusal.
    testing_support::write_file(
        dir.file("thin.gif"),
        bytes(header + std::string("\x2c\0\0\0\0\0\0\x03\0\0", 10) + no_pixel + ";"));
    // The scroll row needs a picture larger than the screen; the 90 x 112 one would leave nothing
    // to scroll.
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/sample.gif",
                               dir.file("sample.gif"));
    std::ofstream(dir.file("script")) << c.script;
    std::map<std::string, std::string> env = {{"SNIPORA_INPUT", dir.file("script")}};
    // A null pointer must not be assigned to a std::string, so rows without a limit skip this.
    if (c.disk_free) env["SNIPORA_DISK_FREE"] = c.disk_free;
    auto run = testing_support::run_snipora(c.args, env, dir.path());
    EXPECT_EQ(run.status, c.status) << run.console;
    size_t said = run.console.find(c.message);
    // A missing message ends the whole test, later rows included, because the search below starts
    // from this position.
    ASSERT_NE(said, std::string::npos) << run.console;
    size_t why = run.console.find("snipora: ", said);
    // Esc is the user's own choice, so the host must add no explanation after the program's
    // message.
    if (!c.reason) {
      EXPECT_EQ(why, std::string::npos) << run.console;
      continue;
    }
    std::string reason = c.reason;
    if (size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir.path());
    // Going on would call substr with npos, which throws; the row is recorded as failed and the
    // next one still runs.
    if (why == std::string::npos) {
      ADD_FAILURE() << "no line of the host's: " << run.console;
      continue;
    }
    EXPECT_GT(why, said);
    // Compared up to the end of the console, so the host's line must be the last thing printed,
    // followed by one newline.
    EXPECT_EQ(run.console.substr(why), "snipora: " + dir.path() + "/" + reason + "\n");
  }
}

// Its black-and-white copy must fit in conventional memory, whatever EMS holds.
TEST(Refused, APictureTooLargeToShowSaysItsSizeAndTheLargest) {
  testing_support::TempDir dir;
  std::string gif(
      "GIF87a\xc4\x09\xc4\x09\0\0\0"
      "\x2c\0\0\0\0\xc4\x09\xc4\x09\0"
      "\x02\x01\x04\0;",
      28);
  // Both sizes are C4 09, low byte first: 0x09C4 is 2500. The data holds a single clear code and
  // no pixels, as the declared size alone has to bring the refusal.
  testing_support::write_file(dir.file("big.gif"), bytes(gif));
  std::ofstream(dir.file("script")) << "key Esc\n";
  auto run = testing_support::run_snipora(
      {"big", "part"}, {{"SNIPORA_INPUT", dir.file("script")}, {"SNIPORA_EMS_KB", "32768"}},
      dir.path());
  EXPECT_EQ(run.status, 1) << run.console;
  size_t said = run.console.find("Error allocating memory for dithering buffer");
  ASSERT_NE(said, std::string::npos) << run.console;
  // At one bit a pixel a row of 2500 takes 313 bytes, and 2500 rows take 782,500 bytes, a little
  // over 764 KB and so 765. In the same way 2136 x 2136 takes 267 * 2136 bytes, about 557 KB, and
  // fits in 560, while 2144 x 2144 would need over 561.
  EXPECT_EQ(run.console.substr(run.console.find("snipora: ", said)),
            "snipora: " + dir.file("big.gif") +
                ": image 1 is 2500 x 2500 pixels, too large to show: its black-and-white copy "
                "needs 765 KB of conventional memory, which holds 600 KB at most (560 KB on this "
                "machine, SNIPORA_CONV_KB); EMS holds only the picture itself. The largest square "
                "picture that can be shown is about 2136 x 2136 here, 2216 x 2216 with 600 KB\n");
}

// /proc holds no free space and takes no new file: the line gives what the
// system answered the create, not a full disk.
TEST(Refused, ADriveWhereNoFileCanBeMadeSaysWhatTheSystemAnswered) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("hat.gif"));
  std::ofstream(dir.file("script")) << "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";
  // The source is reached through the process's own folder.
  auto run = testing_support::run_snipora(
      {"self/cwd/hat", "out"},
      {{"SNIPORA_INPUT", dir.file("script")}, {"SNIPORA_DRIVE_C", "/proc"}}, dir.path());
  // The status and the program's error number are those of a missing folder, but /proc exists; the
  // host's line is what tells the two apart.
  EXPECT_EQ(run.status, 5) << run.console;
  size_t said = run.console.find("Error 1 creating OUT.GIF");
  ASSERT_NE(said, std::string::npos) << run.console;
  EXPECT_EQ(run.console.substr(run.console.find("snipora: ", said)),
            "snipora: /proc: no new file can be made there (No such file or directory)\n");
}

}  // namespace
