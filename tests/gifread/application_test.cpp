// The looping application extension as the loop handler hears it, and what
// the reader tells of each image for a writer that copies it as it stands.
#include <gtest/gtest.h>

#include <string>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

// Shared by the whole file because the handler is a plain function with no object to write to.
// Whoever reads a file must clear it first, or loops from an earlier read are counted again.
std::vector<std::string> loops;

void record_loop(const uint8_t* identifier, uint16_t count) {
  // The identifier is taken as exactly eleven bytes, with no terminator looked for, so the
  // expected strings are those bytes, a space and the count in decimal.
  loops.push_back(std::string(reinterpret_cast<const char*>(identifier), 11) + " " +
                  std::to_string(count));
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

class ApplicationTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    loops.clear();
    gif_set_loop_handler(record_loop);
  }
};

TEST_F(ApplicationTest, LoopingExtensionsAreHeardWhereverTheyStand) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::string> heard;
  };
  for (const Case& c : {
           // After the sub-block's leading 1 the count comes low byte first: 0x34, 0x12 is 0x1234,
           // or 4660. The last three cases each break one condition and expect silence.
           Case{"NETSCAPE", {bytes_of("NETSCAPE2.0"), {1, 0x34, 0x12}}, {"NETSCAPE2.0 4660"}},
           Case{"ANIMEXTS", {bytes_of("ANIMEXTS1.0"), {1, 0, 0}}, {"ANIMEXTS1.0 0"}},
           Case{"another application", {bytes_of("XMP DataXMP"), {1, 5, 0}}, {}},
           Case{"a sub-block other than the loop's", {bytes_of("NETSCAPE2.0"), {2, 5, 0, 0}}, {}},
           Case{"an identifier cut short", {bytes_of("NETSCAPE2"), {1, 5, 0}}, {}},
       }) {
    SCOPED_TRACE(c.name);
    loops.clear();
    recording = {};
    GifBuilder b;
    // The same extension stands before the first image and again between the two, so each expected
    // loop must be heard twice.
    b.header().screen(2, 2, 1).extension(0xFF, c.blocks);
    b.image(1, 1).data(2, root_codes(2, {1}));
    b.extension(0xFF, c.blocks).image(1, 1).data(2, root_codes(2, {0})).trailer();
    EXPECT_EQ(read(b.bytes), GIF_READ_OK);
    std::vector<std::string> twice = c.heard;
    twice.insert(twice.end(), c.heard.begin(), c.heard.end());
    EXPECT_EQ(loops, twice);
    // An extension that is not reported must still be skipped whole, or the images after it would
    // be lost.
    EXPECT_EQ(recording.images.size(), 2u);
  }
}

TEST_F(ApplicationTest, ALoopingExtensionCutByTheFileEndIsNotHeard) {
  GifBuilder b;
  b.header().screen(2, 2, 1).image(1, 1).data(2, root_codes(2, {1}));
  // The last sub-block announces three bytes but the file ends after two, leaving the count
  // without its high byte. The read still ends as OK, since the image before it was whole.
  b.raw({0x21, 0xFF, 11}).raw(bytes_of("NETSCAPE2.0")).raw({3, 1, 5});
  EXPECT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_TRUE(loops.empty());
}

// Number, tables and code size of the last image, as a handler reads them.
struct Told {
  uint32_t number;
  // A local_bits of 0 means the image has no colour table of its own.
  uint16_t global_bits, local_bits, code_size;
};
std::vector<Told> told;
void record_told() {
  // The values are copied during the call because gif_image is one global that serves each image
  // in turn.
  told.push_back(
      {gif_image.number, gif_image.global_bits, gif_image.local_bits, gif_image.code_size});
}

TEST_F(ApplicationTest, EachImageIsToldWithItsNumberTablesAndCodeSize) {
  told.clear();
  gif_set_image_done_handler(record_told);
  GifBuilder b;
  b.header().screen(4, 4, 3);
  b.image(2, 2).data(3, root_codes(3, {1, 2, 3, 4}));
  b.image(2, 2, 1).data(2, root_codes(2, {0, 1, 1, 0}));
  // Code size 5 over a 3-bit global table shows that the size told is the one in the image data,
  // not one worked out from the table.
  b.image(1, 1, 0, true).data(5, root_codes(5, {7}));
  b.trailer();
  EXPECT_EQ(read(b.bytes), GIF_READ_OK);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].number, 1u);
  EXPECT_EQ(told[1].number, 2u);
  EXPECT_EQ(told[2].number, 3u);
  for (const Told& t : told) EXPECT_EQ(t.global_bits, 3);
  EXPECT_EQ(told[0].local_bits, 0);
  EXPECT_EQ(told[1].local_bits, 1);
  EXPECT_EQ(told[2].local_bits, 0);
  EXPECT_EQ(told[0].code_size, 3);
  // Here the local table has 1 bit while the code size is 2, the least GIF uses for two-colour
  // images.
  EXPECT_EQ(told[1].code_size, 2);
  EXPECT_EQ(told[2].code_size, 5);
  // The global table stays the file's own after a local one.
  EXPECT_EQ(gif_global_table()[3], table_colour(3, 1, 0));
}

}  // namespace
}  // namespace gif_test
