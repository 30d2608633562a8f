// The LZW decoder and the lines it builds: codes, widths, the table, the
// row order, and data that is short, long or corrupt.
#include <gtest/gtest.h>

#include <numeric>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

constexpr uint16_t CLEAR2 = 4;  // clear and end codes of code size 2
constexpr uint16_t END2 = 5;

const char* const READ_ERROR = "EError reading data";
const char* const BAD_CODE = "EBad LZW code";

// An image of the case's own, then a 1x1 image of pixel 1 that shows the
// stream is read on correctly after it.
struct DecodeCase {
  const char* name;
  uint16_t width, height;
  uint8_t table_bits;  // of the global table
  uint8_t code_size;
  Codes codes;
  std::vector<std::string> rows;  // the last line reported for each row, "" for none
  const char* events;             // of the case's image; the trailing image adds "S0 L0 D"
  size_t block = 255;
  bool terminate = true;
};

// A 2x2 picture, its end code, and noise in the sub-blocks after it.
Codes square_then_noise() {
  Codes c = root_codes(2, pixels_of({"01", "23"}));
  for (int i = 0; i < 30; ++i) c.push_back({static_cast<uint16_t>(i % 6), 3});
  return c;
}

// Four pixels, then code 12 before entry 12 can be made.
Codes undefined_code_after_every_pixel() {
  Codes c = counted_codes(2, {0, 1, 2, 3, 12}, false);
  c.push_back({0, 4});
  return c;
}

std::vector<DecodeCase> decode_cases() {
  // clang-format off
  return {
      {"root codes", 2, 2, 2, 2, root_codes(2, pixels_of({"01", "23"})), {"01", "23"}, "S0 L0 L1 D"},
      {"no clear code first", 4, 1, 2, 2, {{0}, {1}, {2}, {3, 4}, {END2, 4}}, {"0123"}, "S0 L0 D"},
      {"first code after a clear adds nothing, the second adds entry 6", 4, 1, 2, 2, counted_codes(2, {2, 3, 6}), {"2323"}, "S0 L0 D"},
      {"code defined by its own use", 3, 1, 2, 2, counted_codes(2, {1, 6}), {"111"}, "S0 L0 D"},
      {"code defined by its own use after other strings", 7, 1, 2, 2, counted_codes(2, {0, 1, 6, 8}), {"0101010"}, "S0 L0 D"},
      {"clear code in mid line keeps the line", 4, 1, 2, 2, {{CLEAR2}, {0}, {1}, {CLEAR2}, {2}, {CLEAR2}, {CLEAR2}, {3}, {END2}}, {"0123"}, "S0 L0 D"},
      {"two-colour image keeps the lowest bit", 4, 1, 1, 2, counted_codes(2, {2, 3, 0, 1}), {"0101"}, "S0 L0 D"},
      {"code size 1", 6, 1, 1, 1, counted_codes(1, {1, 0, 4, 5}), {"101001"}, "S0 L0 D"},
      {"code size 8 on a four-entry table passes bytes whole", 2, 1, 2, 8, counted_codes(8, {0xAB, 0x7F}), {"\xAB\x7F"}, "S0 L0 D"},
      {"end code in mid sub-block, more sub-blocks after it", 2, 2, 2, 2, square_then_noise(), {"01", "23"}, "S0 L0 L1 D", 2},
      {"one-byte sub-blocks", 3, 3, 2, 2, root_codes(2, pixels_of({"012", "301", "230"})), {"012", "301", "230"}, "S0 L0 L1 L2 D", 1},
      {"end code before the last line", 2, 2, 2, 2, root_codes(2, pixels_of({"01", "2"})), {"01", ""}, "S0 L0 D"},
      {"end code before the first line", 2, 2, 2, 2, root_codes(2, {3}), {"", ""}, "S0 D"},
      {"one line too many goes to row 0", 2, 2, 2, 2, root_codes(2, pixels_of({"01", "23", "32"})), {"32", "23"}, "S0 L0 L1 L0 D"},
      {"sub-blocks end before the last line", 2, 2, 2, 2, root_codes_no_end(2, pixels_of({"01", "2"})), {"01", ""}, "S0 L0 E"},
      {"sub-blocks end after the last line: no end code needed", 2, 2, 2, 2, root_codes_no_end(2, pixels_of({"01", "23"})), {"01", "23"}, "S0 L0 L1 D"},
      {"no end code and a part of a line too many", 2, 1, 2, 2, root_codes_no_end(2, pixels_of({"01", "2"})), {"01"}, "S0 L0 D"},
      {"code neither in use nor the next one", 4, 1, 2, 2, counted_codes(2, {0, 1, 2, 9}), {""}, "S0 B"},
      {"unused code right after a clear", 4, 1, 2, 2, counted_codes(2, {6}), {""}, "S0 B"},
      {"unused code as the very first code", 4, 1, 2, 2, {{6}, {END2}}, {""}, "S0 B"},
      {"undefined code after every pixel", 2, 2, 2, 2, undefined_code_after_every_pixel(), {"01", "23"}, "S0 L0 L1 B"},
      {"code size 0", 2, 1, 2, 0, {}, {""}, "S0 C"},
      {"code size 12", 2, 1, 2, 12, {}, {""}, "S0 C"},
      {"code size 255", 2, 1, 2, 255, {{1}, {2}, {3}}, {""}, "S0 C"},
      {"width 0", 0, 2, 2, 2, root_codes(2, {1, 2}), {}, "S0 Z"},
      {"width above the line buffer", 8193, 1, 2, 2, root_codes(2, {1, 2}), {}, "W"},
      {"height 0 reports no line", 2, 0, 2, 2, root_codes(2, {1, 2}), {}, "S0 D"},
  };
  // clang-format on
}

std::string expand(const char* events) {
  std::string out;
  for (const char* p = events; *p; ++p) {
    switch (*p) {
      case 'E':
        out += READ_ERROR;
        break;
      case 'B':
        out += BAD_CODE;
        break;
      case 'C':
        out += std::string("E") + GIF_TEXT_BAD_CODE_SIZE;
        break;
      case 'Z':
        out += std::string("E") + GIF_TEXT_ZERO_WIDTH;
        break;
      case 'W':
        out += std::string("E") + GIF_TEXT_TOO_WIDE;
        break;
      default:
        out += *p;
    }
  }
  return out;
}

std::vector<uint8_t> row_bytes(const std::string& row) {
  if (row.find_first_not_of("0123456789") == std::string::npos) return pixels_of({row});
  return std::vector<uint8_t>(row.begin(), row.end());
}

using LzwTest = ReaderTest;

TEST_F(LzwTest, DecodeCases) {
  for (const DecodeCase& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    register_recorder();
    GifBuilder b;
    b.header().screen(c.width, c.height, c.table_bits);
    b.image(c.width, c.height).data(c.code_size, c.codes, c.block, c.terminate);
    b.image(1, 1).data(2, root_codes(2, {1})).trailer();
    ASSERT_EQ(read(b.bytes), GIF_READ_OK);
    std::string expected = "P";  // appended: GCC 12 warns falsely on "P" + string
    expected += std::to_string(1 << c.table_bits) + " " + expand(c.events);
    EXPECT_EQ(recording.joined(), expected + " S0 L0 D");

    ASSERT_EQ(recording.images.size(), std::string(c.events).starts_with("W") ? 1u : 2u);
    const ImageSeen& image = recording.images.front();
    for (size_t row = 0; row < c.rows.size(); ++row) {
      SCOPED_TRACE(row);
      auto seen = image.rows.find(static_cast<uint16_t>(row));
      if (c.rows[row].empty()) {
        EXPECT_EQ(seen, image.rows.end());
      } else {
        ASSERT_NE(seen, image.rows.end());
        EXPECT_EQ(seen->second, row_bytes(c.rows[row]));
      }
    }
    EXPECT_EQ(recording.images.back().rows.at(0), std::vector<uint8_t>{1});
  }
}

TEST_F(LzwTest, EndOfFileInsideTheData) {
  GifBuilder b;
  b.header().screen(2, 2, 2).image(2, 2).data(2, root_codes(2, pixels_of({"01", "23"})));
  std::vector<uint8_t> bytes = b.bytes;
  bytes.resize(bytes.size() - 2);  // the last data byte and the terminator
  EXPECT_EQ(read(bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), std::string("P4 S0 L0 ") + READ_ERROR);
}

TEST_F(LzwTest, EndOfFileBeforeTheCodeSize) {
  GifBuilder b;
  b.header().screen(2, 2, 2).image(2, 2);
  EXPECT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), std::string("P4 S0 ") + READ_ERROR);
}

TEST_F(LzwTest, WidestLineDecodes) {
  std::vector<uint8_t> pixels(GIF_LINE_MAX);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  GifBuilder b;
  b.header().screen(1, 1, 8).image(GIF_LINE_MAX, 1).data(8, root_codes(8, pixels)).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), "P256 S0 L0 D");
  EXPECT_EQ(recording.images[0].rows[0], pixels);
}

// Codes widen as the table's next free entry reaches 2^width, up to 12 bits;
// a full table is kept, unchanged, while 12-bit codes go on without a clear.
TEST_F(LzwTest, CodesWidenAndAFullTableIsKept) {
  for (uint8_t code_size = 1; code_size <= 8; ++code_size) {
    SCOPED_TRACE(int(code_size));
    register_recorder();
    const uint16_t clear = static_cast<uint16_t>(1 << code_size);
    std::vector<uint16_t> values;
    for (int i = 0; i < 4400; ++i) values.push_back(static_cast<uint16_t>((i * 5 + i / 7) % clear));
    std::vector<uint8_t> expected(values.begin(), values.end());
    // Entry clear + k is the pair of root codes k - 1 and k; the last one,
    // 4095, stays in the full table.
    size_t k = 4095 - clear;
    values.push_back(4095);
    expected.push_back(static_cast<uint8_t>(values[k - 2]));
    expected.push_back(static_cast<uint8_t>(values[k - 1]));
    values.push_back(static_cast<uint16_t>(clear + 2));
    expected.push_back(static_cast<uint8_t>(values[0]));
    expected.push_back(static_cast<uint8_t>(values[1]));

    const uint16_t width = static_cast<uint16_t>(expected.size());
    GifBuilder b;
    b.header()
        .screen(width, 1, 8)
        .image(width, 1)
        .data(code_size, counted_codes(code_size, values));
    b.trailer();
    ASSERT_EQ(read(b.bytes), GIF_READ_OK);
    ASSERT_EQ(recording.joined(), "P256 S0 L0 D");
    EXPECT_EQ(recording.images[0].rows[0], expected);
  }
}

TEST_F(LzwTest, EightBitCodesWidenAt512And1024And2048) {
  std::vector<uint16_t> values(2100);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i % 256);
  Codes codes = counted_codes(8, values);
  // codes[k] is the k-th code after the clear.
  EXPECT_EQ(codes[255].width, 9);
  EXPECT_EQ(codes[256].width, 10);
  EXPECT_EQ(codes[767].width, 10);
  EXPECT_EQ(codes[768].width, 11);
  EXPECT_EQ(codes[1791].width, 11);
  EXPECT_EQ(codes[1792].width, 12);
  GifBuilder b;
  b.header().screen(2100, 1, 8).image(2100, 1).data(8, codes).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.images[0].rows[0], std::vector<uint8_t>(values.begin(), values.end()));
}

struct InterlaceCase {
  uint16_t height;
  std::vector<uint16_t> rows;
};

TEST_F(LzwTest, InterlacedRowOrder) {
  // clang-format off
  const std::vector<InterlaceCase> cases = {
      {1,  {0}},
      {2,  {0, 1}},
      {3,  {0, 2, 1}},
      {4,  {0, 2, 1, 3}},
      {5,  {0, 4, 2, 1, 3}},
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
  };
  // clang-format on
  for (const InterlaceCase& c : cases) {
    SCOPED_TRACE(c.height);
    register_recorder();
    std::vector<uint8_t> pixels(c.height);
    std::iota(pixels.begin(), pixels.end(), 0);
    GifBuilder b;
    b.header().screen(1, c.height, 4).image(1, c.height, 0, true);
    b.data(4, root_codes(4, pixels)).trailer();
    ASSERT_EQ(read(b.bytes), GIF_READ_OK);
    const ImageSeen& image = recording.images.at(0);
    EXPECT_EQ(image.row_order, c.rows);
    // The n-th line of the data lands in the n-th row of the order.
    for (size_t n = 0; n < c.rows.size(); ++n) EXPECT_EQ(image.rows.at(c.rows[n])[0], n);
  }
}

TEST_F(LzwTest, InterlacedLinesBeyondTheHeightGoToRow0) {
  GifBuilder b;
  b.header().screen(1, 3, 2).image(1, 3, 0, true).data(2, root_codes(2, {0, 1, 2, 3, 3})).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.images[0].row_order, (std::vector<uint16_t>{0, 2, 1, 0, 0}));
}

// Heights above 32767 keep their order: rows are compared without sign.
TEST_F(LzwTest, TallImagesKeepTheirRowOrder) {
  const uint16_t height = 40000;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    register_recorder();
    std::vector<uint8_t> pixels(height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 13);
    GifBuilder b;
    b.header().screen(1, height, 4).image(1, height, 0, interlaced);
    b.data(4, root_codes(4, pixels)).trailer();
    ASSERT_EQ(read(b.bytes), GIF_READ_OK);
    std::vector<uint16_t> expected;
    if (!interlaced) {
      for (uint32_t r = 0; r < height; ++r) expected.push_back(static_cast<uint16_t>(r));
    } else {
      const struct { uint32_t start, step; } passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
      for (auto p : passes)
        for (uint32_t r = p.start; r < height; r += p.step)
          expected.push_back(static_cast<uint16_t>(r));
    }
    EXPECT_EQ(recording.images[0].row_order, expected);
  }
}

// Real encoders leave bits of a code's byte unused at the end of an image;
// none of them may leak into the next.
TEST_F(LzwTest, TwoImagesShareNoBits) {
  GifBuilder b;
  b.header().screen(4, 1, 8);
  b.image(4, 1).data(8, counted_codes(8, {200, 201, 258}));
  b.image(2, 1, 2).data(2, counted_codes(2, {3, 2})).trailer();
  ASSERT_EQ(read(b.bytes), GIF_READ_OK);
  EXPECT_EQ(recording.joined(), "P256 S0 L0 D P4 S0 L0 D");
  EXPECT_EQ(recording.images[0].rows[0], (std::vector<uint8_t>{200, 201, 200, 201}));
  EXPECT_EQ(recording.images[1].rows[0], (std::vector<uint8_t>{3, 2}));
}

}  // namespace
}  // namespace gif_test
