// The block structure: signature, prefix, screen, tables, extensions,
// introducers, and the order in which the handlers hear about them.
#include <gtest/gtest.h>

#include <algorithm>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

// A 2x2 screen with a four-entry global table.
GifBuilder screen_2x2() {
  GifBuilder b;
  // Signature and version take 6 bytes, the screen descriptor 7 and the four colours 12, so this
  // is 25 bytes long. The cuts at 24 and 29 below count on that.
  b.header().screen(2, 2, 2);
  return b;
}

// A 1x1 image of pixel 1, its own local table of 2^table_bits entries when not 0.
GifBuilder& pixel_image(GifBuilder& b, uint8_t table_bits = 0) {
  return b.image(1, 1, table_bits).data(2, root_codes(2, {1}));
}

// Values 0 to 3, one pixel each, so the two rows differ and a swapped or repeated row shows up in
// the recorded pixels.
GifBuilder& square_image(GifBuilder& b) {
  return b.image(2, 2).data(2, root_codes(2, pixels_of({"01", "23"})));
}

// Puts 128 bytes before the GIF. All but the first are A5h, which is not a G, so the signature can
// be found at offset 128 only.
std::vector<uint8_t> with_prefix(uint8_t first, const std::vector<uint8_t>& gif) {
  std::vector<uint8_t> out(128 + gif.size(), 0xA5);
  out[0] = first;
  std::copy(gif.begin(), gif.end(), out.begin() + 128);
  return out;
}

// Keeps the first `keep` bytes. `keep` must not exceed the size, since resize would then append
// zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int16_t result;
  // The handler calls in order, separated by blanks: P with the palette's entry count, S with the
  // background, L with the row, D for a finished image.
  const char* events;
};

const std::vector<uint8_t> SQUARE = [] {
  GifBuilder b = screen_2x2();
  square_image(b).trailer();
  return b.bytes;
}();

std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> cases;
  cases.push_back({"plain", SQUARE, GIF_READ_OK, "P4 S0 L0 L1 D"});
  {
    GifBuilder b;
    b.header("G?????").screen(2, 2, 2);
    square_image(b).trailer();
    cases.push_back(
        {"only the first signature byte is tested", b.bytes, GIF_READ_OK, "P4 S0 L0 L1 D"});
  }
  cases.push_back({"128-byte prefix", with_prefix(0, SQUARE), GIF_READ_OK, "P4 S0 L0 L1 D"});
  // A whole GIF does follow at offset 128, but only a first byte of 0 makes the reader look there.
  cases.push_back({"prefix whose first byte is 1", with_prefix(1, SQUARE), GIF_READ_NOT_GIF, ""});
  cases.push_back(
      {"first byte 0, no G at offset 128", with_prefix(0, cut(SQUARE, 0)), GIF_READ_NOT_GIF, ""});
  cases.push_back(
      {"prefix and nothing after it", cut(with_prefix(0, SQUARE), 128), GIF_READ_NOT_GIF, ""});
  cases.push_back({"first byte neither G nor 0", {'g', 'i', 'f'}, GIF_READ_NOT_GIF, ""});
  cases.push_back({"empty file", {}, GIF_READ_NOT_GIF, ""});
  // Not a picture with a screen and a table made up of FFh.
  cases.push_back({"ends inside the header", {'G', 'I', 'F', '8'}, GIF_READ_NOT_GIF, ""});
  cases.push_back(
      {"ends inside the global table", cut(screen_2x2().bytes, 24), GIF_READ_NOT_GIF, ""});
  // Cut short before any image: nothing to show, and not a whole GIF.
  cases.push_back({"ends after the screen descriptor", GifBuilder().header().screen(2, 2, 0).bytes,
                   GIF_READ_NOT_GIF, ""});
  // The table is announced as soon as it has been read, before the first block, so P4 is heard
  // although the result is no GIF.
  cases.push_back({"ends after the global table", screen_2x2().bytes, GIF_READ_NOT_GIF, "P4"});
  // After the 25 bytes of screen and table, 29 keeps the introducer, the label, the length 3 and
  // one of the three bytes it promises.
  cases.push_back({"ends inside an extension before any image",
                   cut(screen_2x2().extension(0xFE, {{'a', 'b', 'c'}}).bytes, 29), GIF_READ_NOT_GIF,
                   "P4"});
  cases.push_back({"a trailer and no image", screen_2x2().trailer().bytes, GIF_READ_OK, "P4"});
  cases.push_back(
      {"no trailer after the image", cut(SQUARE, SQUARE.size() - 1), GIF_READ_OK, "P4 S0 L0 L1 D"});
  {
    GifBuilder b = screen_2x2();
    // The last of these bytes is an image introducer. A reader that went on past the trailer would
    // try to start another image.
    square_image(b).trailer().raw({0xDE, 0xAD, 0x00, 0x2C});
    cases.push_back({"bytes after the trailer", b.bytes, GIF_READ_OK, "P4 S0 L0 L1 D"});
  }
  {
    GifBuilder b = screen_2x2();
    b.extension(0xF9, {{0x04, 0x00, 0x00, 0x00}})
        .extension(0xFE, {{'o', 'n', 'e'}, std::vector<uint8_t>(255, 'x'), {'t', 'w', 'o'}})
        .extension(0xFE, {})
        .extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 0, 0}});
    pixel_image(b).extension(0x01, {std::vector<uint8_t>(12, 0), {'t', 'e', 'x', 't'}});
    // An unassigned label whose payload is the three introducer bytes. They must be passed over by
    // the sub-block's length; taken as blocks, they would start an image or end the file.
    b.extension(0x2A, {{0x2C, 0x3B, 0x21}});
    pixel_image(b).extension(0xFE, {{'e', 'n', 'd'}}).trailer();
    cases.push_back({"extensions before, between and after images", b.bytes, GIF_READ_OK,
                     "P4 S0 L0 D S0 L0 D"});
  }
  {
    GifBuilder b = screen_2x2();
    // The stray byte ends the read, so the second image, though complete, must leave no events.
    pixel_image(b).raw({0x00});
    pixel_image(b).trailer();
    cases.push_back(
        {"zero byte as introducer after an image", b.bytes, GIF_READ_BAD_BLOCK, "P4 S0 L0 D"});
  }
  cases.push_back({"zero byte as the first introducer", screen_2x2().raw({0x00}).bytes,
                   GIF_READ_BAD_BLOCK, "P4"});
  cases.push_back({"unknown introducer", screen_2x2().raw({0x3C}).bytes, GIF_READ_BAD_BLOCK, "P4"});
  {
    GifBuilder b = screen_2x2();
    // The sub-block promises 10 bytes and has 3. After a whole image this counts as the end of the
    // file, whereas the same kind of cut before any image gives GIF_READ_NOT_GIF.
    pixel_image(b).raw({0x21, 0xFE, 10, 'c', 'u', 't'});
    cases.push_back({"end of file inside an extension", b.bytes, GIF_READ_OK, "P4 S0 L0 D"});
  }
  {
    GifBuilder b = screen_2x2();
    std::vector<uint8_t> packed = pack_codes(2, root_codes(2, {1}));
    // The first sub-block is declared two bytes longer than the codes, so filler follows the end
    // code inside it. The next one promises 10 bytes and has 2. The image is already complete, so
    // neither may turn into an error.
    b.image(1, 1).raw({2, static_cast<uint8_t>(packed.size() + 2)});
    b.raw(packed).raw({0xEE, 0xEE, 10, 1, 2});
    cases.push_back(
        {"end of file in the sub-blocks after the end code", b.bytes, GIF_READ_OK, "P4 S0 L0 D"});
  }
  {
    GifBuilder b;
    b.header().screen(1, 1, 4, 7);
    pixel_image(b);
    // The local table replaces the 16 colours in force, so the third image needs the global table
    // announced again: P16, P4, P16.
    pixel_image(b, 2);
    pixel_image(b).trailer();
    cases.push_back({"global table, a local one, then the global one again", b.bytes, GIF_READ_OK,
                     "P16 S7 L0 D P4 S7 L0 D P16 S7 L0 D"});
  }
  {
    GifBuilder b;
    b.header().screen(1, 1, 4);
    pixel_image(b);
    pixel_image(b).trailer();
    cases.push_back({"the global table is announced once while no local table comes", b.bytes,
                     GIF_READ_OK, "P16 S0 L0 D S0 L0 D"});
  }
  {
    GifBuilder b;
    b.header().screen(1, 1, 0);
    // With no global table to go back to, the second image keeps the four local colours and no
    // second P4 is due.
    pixel_image(b, 2);
    pixel_image(b).trailer();
    cases.push_back({"no global table: a local one stays in force", b.bytes, GIF_READ_OK,
                     "P4 S0 L0 D S0 L0 D"});
  }
  return cases;
}

using StreamTest = ReaderTest;

TEST_F(StreamTest, BlockStructureCases) {
  for (const StreamCase& c : stream_cases()) {
    SCOPED_TRACE(c.name);
    // The expected events are those of one file alone, so each case registers the recorder anew
    // before it reads.
    register_recorder();
    EXPECT_EQ(read(c.bytes), c.result);
    EXPECT_EQ(recording.joined(), c.events);
    // Holds for refused files as well: every way out of the reader has to close the file.
    EXPECT_EQ(tm.m.dos.open_files(), 0u);
  }
}

TEST_F(StreamTest, MissingFileCallsNoHandler) {
  // Not even the error handler is called; the result code alone reports the missing file.
  EXPECT_EQ(gif_read("NOSUCH.GIF"), GIF_READ_NO_FILE);
  EXPECT_EQ(recording.joined(), "");
}

TEST_F(StreamTest, DescriptorsReachTheImageState) {
  GifBuilder b;
  b.header().screen(300, 200, 1, 1);
  // 258 is 0102h, so swapped bytes would give 513. It also lies below the 200-row screen, which
  // shows that the position is passed on as it stands, without clipping.
  b.image(3, 2, 0, true, 17, 258).data(2, root_codes(2, pixels_of({"010", "101"}))).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(gif_image.screen_width, 300);
  EXPECT_EQ(gif_image.screen_height, 200);
  EXPECT_EQ(gif_image.background, 1);
  ASSERT_EQ(recording.images.size(), 1u);
  const ImageSeen& image = recording.images[0];
  EXPECT_EQ(image.left, 17);
  EXPECT_EQ(image.top, 258);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // The descriptor's flag bit itself, not a 1.
  EXPECT_EQ(image.interlaced, 0x40);
}

TEST_F(StreamTest, EveryImageGetsTheColoursOfItsOwnTable) {
  GifBuilder b;
  b.header().screen(1, 1, 4);
  pixel_image(b, 2);
  pixel_image(b).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_TRUE(recording.palette_pointer_ok);
  ASSERT_EQ(recording.images.size(), 2u);
  // Three bytes to a colour: byte 7, for example, is component 1 of entry 2.
  for (int i = 0; i < 3 * 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recording.images[0].palette[i], table_colour(2, i / 3, i % 3));
  }
  // All 16 entries are compared, so colours left over from the first image's local table in the
  // first four would be noticed.
  for (int i = 0; i < 3 * 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recording.images[1].palette[i], table_colour(4, i / 3, i % 3));
  }
}

TEST_F(StreamTest, ReadsAcrossManyBufferFills) {
  // A comment longer than several 1024-byte reads before and after the image.
  std::vector<std::vector<uint8_t>> comment(20, std::vector<uint8_t>(255, 'c'));
  GifBuilder b = screen_2x2();
  // Each comment takes 2 + 20 * 256 + 1 = 5123 bytes, five fills of 1024 and 3 bytes more, so
  // sub-blocks straddle the ends of the buffer.
  b.extension(0xFE, comment);
  square_image(b).extension(0xFE, comment);
  square_image(b).trailer();
  EXPECT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), "P4 S0 L0 L1 D S0 L0 L1 D");
}

TEST_F(StreamTest, UnregisteredSlotsDoNothing) {
  // gif_no_handler is overloaded; the parameter type of each setter picks the version that fits
  // its slot.
  gif_set_palette_handler(gif_no_handler);
  gif_set_image_start_handler(gif_no_handler);
  gif_set_line_handler(gif_no_handler);
  gif_set_error_handler(gif_no_handler);
  gif_set_image_done_handler(gif_no_handler);
  gif_set_graphic_control_handler(gif_no_handler);
  GifBuilder b = screen_2x2();
  b.extension(0xF9, {{0x01, 0x00, 0x00, 0x02}});
  // The last image has a code size and then the terminator at once. Its only line never arrives,
  // which gives the error slot something to receive, and with a handler that returns the read
  // still ends well.
  square_image(b).image(1, 1).raw({2, 0}).trailer();
  EXPECT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), "");
}

TEST_F(StreamTest, AThrowingErrorHandlerLeavesNoFileOpenAndTheReaderReady) {
  register_throwing_error_handler();
  GifBuilder bad = screen_2x2();
  // One pixel of four and no end code, so the data runs out inside the first line and the
  // handler's exception leaves through the reader.
  bad.image(2, 2).data(2, root_codes_no_end(2, {1}));
  EXPECT_THROW(read(bad.bytes), ReadAborted);
  EXPECT_EQ(tm.m.dos.open_files(), 0u);

  register_recorder();
  EXPECT_EQ(read(SQUARE), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), "P4 S0 L0 L1 D");
  // The aborted image had already placed a pixel. Checking the row's contents, not just the
  // events, shows that no column or code bits were carried over.
  EXPECT_EQ(recording.images[0].rows[1], pixels_of({"23"}));
}

}  // namespace
}  // namespace gif_test
