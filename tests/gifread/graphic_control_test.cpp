// The Graphic Control Extension: its fields as the extension handler hears
// them, and which image they go with.
#include <gtest/gtest.h>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

// Gives "none" only when every field is zero, not just `present`. Leftover values in a control
// marked absent therefore show up with " not present" at the end and fail the comparison.
std::string text(const GifGraphicControl& c) {
  if (!c.present && !c.disposal && !c.user_input && !c.transparent && !c.delay &&
      !c.transparent_index)
    return "none";
  return "disposal " + std::to_string(c.disposal) + " input " + std::to_string(c.user_input) +
         " transparent " + std::to_string(c.transparent) + " delay " + std::to_string(c.delay) +
         " index " + std::to_string(c.transparent_index) + (c.present ? "" : " not present");
}

// A 2x2 screen with a four-entry global table.
GifBuilder screen_2x2() {
  GifBuilder b;
  b.header().screen(2, 2, 2);
  return b;
}

// Adds a 1x1 image of pixel 1, heard as "S0 L0 D", and returns the same builder so that calls can
// be chained.
GifBuilder& pixel_image(GifBuilder& b) {
  return b.image(1, 1).data(2, root_codes(2, {1}));
}

// Transparent colour `index`, nothing else.
GifBuilder& transparent(GifBuilder& b, uint8_t index) {
  // The four bytes are the flags with only bit 0 (transparent) set, the delay in two bytes, and
  // the index.
  return b.extension(0xF9, {{0x01, 0x00, 0x00, index}});
}

// What text() gives for transparent(b, 5); the two must match character for character.
const std::string T5 = "disposal 0 input 0 transparent 1 delay 0 index 5";

// `controls` holds one text for each image that started, in order. A refused image never starts,
// so it has an entry in `events` but none here.
struct ControlCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* events;
  std::vector<std::string> controls;  // one an image
};

std::vector<ControlCase> control_cases() {
  std::vector<ControlCase> cases;
  {
    // Reserved bits 7-5 set, disposal 3, user input, transparent; delay
    // 1234h; index 200, far outside the four-entry table.
    GifBuilder b = screen_2x2();
    // EFh is 111 011 1 1 in bits: reserved, disposal 3, input, transparent. The delay is low byte
    // first, so 34h 12h is 1234h, or 4660.
    b.extension(0xF9, {{0xEF, 0x34, 0x12, 200}});
    pixel_image(b).trailer();
    cases.push_back({"every field, the index outside the table as it stands",
                     b.bytes,
                     "P4 S0 L0 D",
                     {"disposal 3 input 1 transparent 1 delay 4660 index 200"}});
  }
  {
    GifBuilder b = screen_2x2();
    // 08h has only bit 3 set; disposal sits in bits 2 to 4, so it reads as 2.
    b.extension(0xF9, {{0x08, 0x00, 0x00, 7}});
    pixel_image(b).trailer();
    cases.push_back({"no transparent flag: the index is still told",
                     b.bytes,
                     "P4 S0 L0 D",
                     {"disposal 2 input 0 transparent 0 delay 0 index 7"}});
  }
  {
    GifBuilder b = screen_2x2();
    pixel_image(b);
    transparent(b, 5);
    pixel_image(b).trailer();
    cases.push_back({"only the second image has one", b.bytes, "P4 S0 L0 D S0 L0 D", {"none", T5}});
  }
  {
    GifBuilder b = screen_2x2();
    transparent(b, 5);
    pixel_image(b);
    pixel_image(b).trailer();
    cases.push_back({"only the first image has one", b.bytes, "P4 S0 L0 D S0 L0 D", {T5, "none"}});
  }
  {
    GifBuilder b = screen_2x2();
    // Neither extension adds an event or uses up the waiting control, which must still reach the
    // image.
    transparent(b, 5).extension(0xFE, {{'h', 'i'}}).extension(0xFF, {{'X'}, {1, 0, 0}});
    pixel_image(b).trailer();
    cases.push_back(
        {"comments and applications between it and its image", b.bytes, "P4 S0 L0 D", {T5}});
  }
  {
    GifBuilder b = screen_2x2();
    // Plain text is itself something drawn, so the control belongs to it and the image after it
    // gets none.
    transparent(b, 5).extension(0x01, {std::vector<uint8_t>(12, 0), {'t'}});
    pixel_image(b).trailer();
    cases.push_back({"a plain-text block takes it", b.bytes, "P4 S0 L0 D", {"none"}});
  }
  {
    GifBuilder b = screen_2x2();
    transparent(b, 5);
    transparent(b, 9);
    pixel_image(b).trailer();
    cases.push_back({"the last of two counts",
                     b.bytes,
                     "P4 S0 L0 D",
                     {"disposal 0 input 0 transparent 1 delay 0 index 9"}});
  }
  {
    GifBuilder b = screen_2x2();
    // The surplus bytes include 2Ch, 3Bh and 21h, the introducers of an image, the trailer and an
    // extension. If they were not skipped as data, the events would change.
    b.extension(0xF9, {{0x01, 0x00, 0x00, 6, 0xAA, 0x2C}, {0x3B, 0x21}});
    pixel_image(b).trailer();
    cases.push_back({"a longer block gives its first four bytes",
                     b.bytes,
                     "P4 S0 L0 D",
                     {"disposal 0 input 0 transparent 1 delay 0 index 6"}});
  }
  {
    GifBuilder b = screen_2x2();
    // Three bytes and then one in a second sub-block: the fields are not pieced together across
    // sub-blocks.
    b.extension(0xF9, {{0x01, 0x00, 0x00}, {5}});
    pixel_image(b).trailer();
    cases.push_back({"a block too short is none", b.bytes, "P4 S0 L0 D", {"none"}});
  }
  {
    GifBuilder b = screen_2x2();
    b.extension(0xF9, {});
    pixel_image(b).trailer();
    cases.push_back({"no block at all is none", b.bytes, "P4 S0 L0 D", {"none"}});
  }
  {
    GifBuilder b = screen_2x2();
    transparent(b, 5);
    // 9000 is above the 8192 limit, so this image gives an error and no start. Its control must
    // not pass to the next image, the only one recorded.
    b.image(9000, 1).data(2, root_codes(2, {1}));
    pixel_image(b).trailer();
    cases.push_back({"a refused image takes it along",
                     b.bytes,
                     "P4 EImage wider than 8192 pixels S0 L0 D",
                     {"none"}});
  }
  {
    // Cut short after an image: what that image had stands, nothing more.
    GifBuilder b = screen_2x2();
    // The length byte promises four bytes but only two follow, and there is no trailer. The read
    // still ends with GIF_READ_OK.
    pixel_image(b).raw({0x21, 0xF9, 4, 0x01, 0});
    cases.push_back({"the file ends inside it", b.bytes, "P4 S0 L0 D", {"none"}});
  }
  return cases;
}

using GraphicControlTest = ReaderTest;

TEST_F(GraphicControlTest, GoesWithTheNextImageOnly) {
  for (const ControlCase& c : control_cases()) {
    SCOPED_TRACE(c.name);
    // SetUp registers only once per test, so each case needs its own call to begin with an empty
    // recording.
    register_recorder();
    EXPECT_EQ(read(c.bytes), GIF_READ_OK);
    EXPECT_EQ(recording.joined(), c.events);
    std::vector<std::string> controls;
    for (const ImageSeen& image : recording.images) controls.push_back(text(image.control));
    EXPECT_EQ(controls, c.controls);
  }
}

TEST_F(GraphicControlTest, NothingOfAnEarlierFileStays) {
  GifBuilder with = screen_2x2();
  transparent(with, 5);
  with.trailer();
  ASSERT_EQ(read(with.bytes), GIF_READ_OK);  // a control and no image after it
  // The recorder is not registered again between the reads. A control heard in the first file and
  // not replaced since would still be waiting in `recording` and would land on this file's image.
  GifBuilder without = screen_2x2();
  pixel_image(without).trailer();
  EXPECT_EQ(read(without.bytes), GIF_READ_OK);
  ASSERT_EQ(recording.images.size(), 1u);
  EXPECT_EQ(text(recording.images[0].control), "none");
}

}  // namespace
}  // namespace gif_test
