// The written file byte for byte: header fields, the transparent colour's
// extension, the LZW data of tiny pictures worked out by hand, and what the
// request may not change.
#include <gtest/gtest.h>

#include "gifwrite/gif_test_support.h"
#include "gifwrite/gifwrite.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using gifwrite_test::Picture;
using testing_support::read_file;

class GifWriteBytes : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  testing_support::TestMachine tm{testing_support::test_config(dir.path())};
};

Picture row_of(int16_t depth, std::vector<int16_t> values) {
  return Picture{static_cast<uint16_t>(values.size()), 1, depth, std::move(values)};
}

TEST_F(GifWriteBytes, OnePixelFileReplacesAnOldOneAndIgnoresCountAndReserved) {
  const std::vector<uint8_t> one_pixel_file = {
      'G',  'I',  'F',  '8',  '7', 'a',  // signature, version
      0x01, 0x00, 0x01, 0x00,            // logical screen 1 x 1
      0x90,                              // global table, colour resolution 001, 2 entries
      0x00,                              // background
      0x00,                              // reserved
      3,    10,   17,   24,   31,  38,   // the palette's first two entries
      0x2C,                              // image separator
      0x00, 0x00, 0x00, 0x00,            // left 0, top 0
      0x01, 0x00, 0x01, 0x00,            // 1 x 1
      0x00,                              // no local table, not interlaced, size field 0
      0x02,                              // LZW minimum code size
      0x02, 0x44, 0x01,                  // codes 4, 0, 5 in 3 bits
      0x00,                              // block terminator
      0x3B,                              // trailer
  };
  ASSERT_EQ(one_pixel_file.size(), 35u);
  testing_support::write_file(dir.file("OUT.GIF"), std::vector<uint8_t>(500, 0xEE));

  Picture p = row_of(1, {0});
  gifwrite_test::serve(p.values);
  GifWriteRequest r = gifwrite_test::request_for(p, "OUT.GIF");
  r.pixel_count = 0xDEADBEEF;
  r.reserved = 0x12345678;
  r.transparent_index = 0x55;  // not transparent: no extension
  ASSERT_EQ(gif_write(&r), GIF_WRITE_OK);
  EXPECT_EQ(read_file(dir.file("OUT.GIF")), one_pixel_file);
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
}

TEST_F(GifWriteBytes, ATransparentColourMakesAGif89aWithOneExtension) {
  struct Case {
    uint16_t index;
    uint8_t written;
  };
  // 1 is in the two-entry table, 200 far outside it; of 105h the low byte.
  for (Case c : {Case{1, 0x01}, Case{200, 0xC8}, Case{0x0105, 0x05}}) {
    SCOPED_TRACE(c.index);
    const std::vector<uint8_t> transparent_file = {
        'G',       'I',  'F',  '8',  '9',  'a',   // signature, version 89a
        0x01,      0x00, 0x01, 0x00,              // logical screen 1 x 1
        0x90,      0x00, 0x00,                    // as in the 87a file
        3,         10,   17,   24,   31,   38,    // the palette's first two entries
        0x21,      0xF9,                          // Graphic Control Extension
        0x04,                                     // block size
        0x01,                                     // disposal 0, no user input, transparent
        0x00,      0x00,                          // delay 0
        c.written,                                // transparent index
        0x00,                                     // block terminator
        0x2C,      0x00, 0x00, 0x00, 0x00,        // image at 0, 0
        0x01,      0x00, 0x01, 0x00, 0x00, 0x02,  // 1 x 1, packed, code size
        0x02,      0x44, 0x01, 0x00, 0x3B,        // data, terminator, trailer
    };
    ASSERT_EQ(transparent_file.size(), 35u + 8);
    Picture p = row_of(1, {0});
    gifwrite_test::serve(p.values);
    GifWriteRequest r = gifwrite_test::request_for(p, "OUT.GIF");
    r.transparent = 1;
    r.transparent_index = c.index;
    ASSERT_EQ(gif_write(&r), GIF_WRITE_OK);
    EXPECT_EQ(read_file(dir.file("OUT.GIF")), transparent_file);
  }
}

struct HeaderCase {
  int16_t depth;
  uint8_t screen_packed;
  uint8_t image_packed;
  uint8_t code_size;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << "depth " << c.depth;
}

class GifWriteHeader : public GifWriteBytes, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(GifWriteHeader, EveryFieldInPlace) {
  const HeaderCase c = GetParam();
  Picture p{3, 2, c.depth, std::vector<int16_t>(6, 1)};
  gifwrite_test::serve(p.values);
  GifWriteRequest r = gifwrite_test::request_for(p, "HEAD.GIF");
  r.logical_width = 0x0203;
  r.logical_height = 0x0405;
  r.image_left = 0x0102;
  r.image_top = 0x0304;
  r.background = 0x0123;
  ASSERT_EQ(gif_write(&r), GIF_WRITE_OK);

  const size_t table_bytes = size_t{3} << c.depth;
  // clang-format off
  std::vector<uint8_t> header = {
      'G', 'I', 'F', '8', '7', 'a',
      0x03, 0x02, 0x05, 0x04,  // logical screen, low bytes first
      c.screen_packed,
      0x23,                    // the background's low byte only
      0x00,
  };
  header.insert(header.end(), gifwrite_test::test_palette(),
                gifwrite_test::test_palette() + table_bytes);
  header.insert(header.end(), {
      0x2C,
      0x02, 0x01, 0x04, 0x03,  // left, top
      0x03, 0x00, 0x02, 0x00,  // 3 x 2
      c.image_packed,
      c.code_size,
  });
  // clang-format on
  std::vector<uint8_t> file = read_file(dir.file("HEAD.GIF"));
  ASSERT_GT(file.size(), header.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(header.size())),
            header);
  gifwrite_test::GifLayout layout = gifwrite_test::parse_layout(file);
  EXPECT_TRUE(layout.ok);
  EXPECT_EQ(layout.image_descriptor, 13 + table_bytes);
}

INSTANTIATE_TEST_SUITE_P(Depths, GifWriteHeader,
                         ::testing::Values(HeaderCase{1, 0x90, 0x00, 2},
                                           HeaderCase{4, 0x93, 0x03, 4},
                                           HeaderCase{8, 0x97, 0x07, 8}),
                         [](const auto& info) {
                           return "Depth" + std::to_string(info.param.depth);
                         });

struct DataCase {
  const char* name;
  int16_t depth;
  std::vector<int16_t> values;
  std::vector<uint8_t> blocks;  // every sub-block, length bytes included
};

void PrintTo(const DataCase& c, std::ostream* os) {
  *os << c.name;
}

class GifWriteData : public GifWriteBytes, public ::testing::WithParamInterface<DataCase> {};

TEST_P(GifWriteData, SubBlocksAsWorkedOut) {
  const DataCase& c = GetParam();
  ASSERT_EQ(gifwrite_test::write_picture(row_of(c.depth, c.values), "DATA.GIF"), GIF_WRITE_OK);
  gifwrite_test::GifLayout layout = gifwrite_test::parse_layout(read_file(dir.file("DATA.GIF")));
  ASSERT_TRUE(layout.ok);
  EXPECT_EQ(layout.raw_blocks, c.blocks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pictures, GifWriteData,
    ::testing::Values(
        // codes 4, 0, 5 in 3 bits
        DataCase{"OnePixel", 1, {0}, {0x02, 0x44, 0x01}},
        // 4, 0, 1, 6 in 3 bits; the table reached 8, so the end code 5 in 4
        // bits, ending on a byte boundary
        DataCase{"ZeroOneZeroOne", 1, {0, 1, 0, 1}, {0x02, 0x44, 0x5C}},
        // 4, 0, 6, 7 in 3 bits; 8 was assigned with 7, so 8 and 5 in 4 bits
        DataCase{"TenZeros", 1, std::vector<int16_t>(10, 0), {0x03, 0x84, 0x8F, 0x05}},
        // 4, 1, 2, 3 in 3 bits, then 6, 3, 5 in 4 bits
        DataCase{"OneTwoThreeTwice", 2, {1, 2, 3, 1, 2, 3}, {0x03, 0x8C, 0x66, 0x53}},
        // 4, 0, 6, 6 in 3 bits, eight codes in 4 bits; the last string
        // brings the table to 16, so the end code 5 takes 5 bits: 49 bits,
        // the seventh byte holding only the end code's zero top bit
        DataCase{"EndCodeWidenedIntoANewByte", 1, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1}, {0x07, 0x84, 0x1D, 0x90, 0xAA, 0x19, 0x51, 0x00}},
        // only the low 8 bits of a source value count: 256, 34h, 257 in 9 bits
        DataCase{"HighByteIgnored", 8, {0x0134}, {0x04, 0x00, 0x69, 0x04, 0x04}},
        // a value at or above the clear code keeps its low bits_per_pixel
        // bits: 13h at depth 4 is pixel 3 (16, 3, 17 in 5 bits), 6 at depth 1
        // (clear code 4) is pixel 0
        DataCase{"OutOfRangeValueReduced", 4, {0x13}, {0x02, 0x70, 0x44}},
        DataCase{"OutOfRangeValueAtDepthOneKeepsOneBit", 1, {0x06}, {0x02, 0x44, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
