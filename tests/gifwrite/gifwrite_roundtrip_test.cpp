// Written, then read back by giflib and by a tracing decoder: the same
// pixels, sub-blocks of the sizes the packer promises, and code widths that
// change exactly where a decoder expects.
#include <gtest/gtest.h>

#include "gifwrite/gif_test_support.h"
#include "gifwrite/gifwrite.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using gifwrite_test::Content;
using gifwrite_test::Picture;
using testing_support::read_file;

class GifWriteRoundTrip : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  testing_support::TestMachine tm{testing_support::test_config(dir.path())};

  // Writes the picture and checks everything a reader relies on; returns the
  // trace for further checks.
  gifwrite_test::LzwTrace write_and_check(const Picture& p, const char* name) {
    EXPECT_EQ(gifwrite_test::write_picture(p, name), GIF_WRITE_OK);
    EXPECT_EQ(gifwrite_test::source_calls(), p.values.size() + 1);
    const std::vector<uint8_t> want = gifwrite_test::expected_pixels(p);

    gifwrite_test::Decoded d = gifwrite_test::giflib_decode(dir.file(name));
    EXPECT_EQ(d.width, p.width);
    EXPECT_EQ(d.height, p.height);
    EXPECT_TRUE(d.pixels == want) << "giflib reads other pixels";

    gifwrite_test::GifLayout layout = gifwrite_test::parse_layout(read_file(dir.file(name)));
    EXPECT_TRUE(layout.ok);
    EXPECT_FALSE(layout.block_lengths.empty());
    for (size_t i = 0; i + 1 < layout.block_lengths.size(); ++i) {
      size_t n = layout.block_lengths[i];
      EXPECT_TRUE(n == 251 || n == 252) << "sub-block " << i << " has " << n << " bytes";
    }
    if (!layout.block_lengths.empty()) {
      EXPECT_GE(layout.block_lengths.back(), 1u);
      EXPECT_LE(layout.block_lengths.back(), 253u);
    }
    gifwrite_test::LzwTrace trace = gifwrite_test::trace_lzw(layout.data, layout.code_size);
    EXPECT_TRUE(trace.ok);
    EXPECT_TRUE(trace.pixels == want) << "the tracing decoder reads other pixels";
    return trace;
  }
};

struct Kind {
  int16_t depth;
  Content content;
};

void PrintTo(const Kind& k, std::ostream* os) {
  *os << "depth " << k.depth << (k.content == Content::noisy ? " noisy" : " smooth");
}

class GifWriteEveryDepth : public GifWriteRoundTrip, public ::testing::WithParamInterface<Kind> {};

TEST_P(GifWriteEveryDepth, SizesFromOnePixelUp) {
  const Kind k = GetParam();
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {1, 300}, {300, 1}, {97, 61}, {320, 200}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    write_and_check(gifwrite_test::make_picture(w, h, k.depth, k.content), "RT.GIF");
  }
}

std::vector<Kind> every_kind() {
  std::vector<Kind> kinds;
  for (int16_t depth = 1; depth <= 8; ++depth)
    for (Content c : {Content::smooth, Content::noisy}) kinds.push_back({depth, c});
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, GifWriteEveryDepth, ::testing::ValuesIn(every_kind()),
                         [](const auto& info) {
                           return "Depth" + std::to_string(info.param.depth) +
                                  (info.param.content == Content::noisy ? "Noisy" : "Smooth");
                         });

TEST_F(GifWriteRoundTrip, FewMegapixelsNoisy) {
  write_and_check(gifwrite_test::make_picture(2048, 1536, 8, Content::noisy, 7), "BIG.GIF");
}

TEST_F(GifWriteRoundTrip, FewMegapixelsSmoothOneBit) {
  write_and_check(gifwrite_test::make_picture(2048, 1536, 1, Content::smooth, 7), "BIG.GIF");
}

// Noisy pictures fill the table again and again: the widths climb by one at
// each limit, the table is used up to code 4095, and the clear code that
// follows is read in 12 bits with the next code back at code size + 1.
TEST_F(GifWriteRoundTrip, WidthsGrowAndTheFullTableIsCleared) {
  for (int16_t depth : {1, 2, 4, 8}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    const int first_width = (depth < 2 ? 2 : depth) + 1;
    const int clear = 1 << (first_width - 1);
    gifwrite_test::LzwTrace trace =
        write_and_check(gifwrite_test::make_picture(400, 300, depth, Content::noisy), "W.GIF");
    ASSERT_GE(trace.codes.size(), 2u);
    EXPECT_EQ(trace.codes[0].code, clear);
    EXPECT_EQ(trace.codes[0].width, first_width);

    int full_clears = 0;
    for (size_t i = 1; i < trace.codes.size(); ++i) {
      const gifwrite_test::CodeRead& prev = trace.codes[i - 1];
      const gifwrite_test::CodeRead& code = trace.codes[i];
      if (code.code == clear) {
        EXPECT_EQ(code.table_size, 4096) << "cleared at code " << i << " before the table filled";
        EXPECT_EQ(code.width, 12);
        EXPECT_EQ(prev.width, 12);
        ASSERT_LT(i + 1, trace.codes.size());
        EXPECT_EQ(trace.codes[i + 1].width, first_width);
        ++full_clears;
      } else if (prev.code != clear && code.width != prev.width) {
        EXPECT_EQ(code.width, prev.width + 1);
        EXPECT_EQ(code.table_size, 1 << prev.width);
      }
    }
    EXPECT_GE(full_clears, 1);
  }
}

// The table's last code, 4095, becomes the match, and the next pixel is
// 255: the one string whose key (4095 x 256 + 255) has every bit of a key
// set. Every pair of pixels before is new (steps of 1, then 2, ... around
// 251 colours), so each adds a code, and code 4095 is the pair (b, b).
TEST_F(GifWriteRoundTrip, TheLastCodeFollowedByTheLastColourIsAMiss) {
  constexpr int PAIRS = 4095 - 258;  // codes 258 to 4094, one a pair
  constexpr int COLOURS = 251;
  Picture p{64, 61, 8, {1}};
  for (int step = 1, at = 0; p.values.size() <= PAIRS; ++step)
    for (int i = 0; i < COLOURS && p.values.size() <= PAIRS; ++i) {
      at = (at + step) % COLOURS;
      p.values.push_back(static_cast<int16_t>(at + 1));
    }
  int16_t b = p.values.back();
  for (int16_t v : {b, b, int16_t{255}}) p.values.push_back(v);
  while (p.values.size() < size_t{p.width} * p.height) p.values.push_back(7);
  write_and_check(p, "LAST.GIF");
}

TEST_F(GifWriteRoundTrip, ValuesAboveTheTableKeepTheirLowBits) {
  for (int16_t depth : {1, 3, 7}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    Picture p = gifwrite_test::make_picture(50, 40, depth, Content::noisy);
    for (size_t i = 0; i < p.values.size(); i += 3)
      p.values[i] = static_cast<int16_t>(p.values[i] | 0x0700 | (0x10 << depth));
    write_and_check(p, "HIGH.GIF");
  }
}

// Nothing of a large call's table, codes or buffer leaks into the next: a
// small picture comes out the same before and after it.
TEST_F(GifWriteRoundTrip, TwoCallsWriteTwoIndependentFiles) {
  const Picture small = gifwrite_test::make_picture(33, 17, 3, Content::smooth);
  write_and_check(small, "FIRST.GIF");
  write_and_check(gifwrite_test::make_picture(640, 480, 8, Content::noisy), "BIG.GIF");
  write_and_check(small, "AGAIN.GIF");
  EXPECT_EQ(read_file(dir.file("AGAIN.GIF")), read_file(dir.file("FIRST.GIF")));
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
}

}  // namespace
