// A row source gives the file a pixel source gives for the same values,
// whatever the runs' lengths; the writer's one slot holds either kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "gifwrite/gif_test_support.h"
#include "gifwrite/gifwrite.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using gifwrite_test::Content;
using gifwrite_test::Picture;
using testing_support::read_file;

// The pixels in runs of `run` (0: whole rows), the last run shorter.
std::vector<uint8_t> row_pixels;
// The source takes no argument that could carry state, so its position, run length and call count
// live at file level. They hold for one write only: serve_rows has to run again before the next.
size_t row_next = 0;
size_t row_run = 0;
size_t row_calls = 0;

// Points *pixels into row_pixels itself, so a run stays readable until serve_rows refills the
// vector. With the pixels used up it returns 0 and leaves *pixels alone. The count goes out as 16
// bits, so a run can be 65535 pixels at most.
uint16_t serve_runs(const uint8_t** pixels) {
  ++row_calls;
  if (row_next >= row_pixels.size()) return 0;
  // A run need not end where a row does: 211 x 157 is 33127 pixels, which in sevens makes 4732
  // full runs and a last one of 3.
  size_t n = std::min(row_run, row_pixels.size() - row_next);
  *pixels = row_pixels.data() + row_next;
  row_next += n;
  return static_cast<uint16_t>(n);
}

void serve_rows(const Picture& p, size_t run) {
  row_pixels.assign(p.values.begin(), p.values.end());  // the low 8 bits, as the pixel source
  row_next = 0;
  row_run = run == 0 ? p.width : run;
  row_calls = 0;
  gif_set_row_source(serve_runs);
}

class GifWriteRows : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  testing_support::TestMachine tm{testing_support::test_config(dir.path())};
};

TEST_F(GifWriteRows, SameFileAsThePixelSourceForEveryDepthAndRun) {
  struct Case {
    uint16_t width, height;
    int16_t depth;
    Content content;
    size_t run;
  };
  // clang-format off
  const Case cases[] = {
      {1,   1,   1, Content::smooth, 0},
      {3,   5,   1, Content::noisy,  1},
      {300, 200, 1, Content::noisy,  0},
      {211, 157, 1, Content::smooth, 7},
      {97,  61,  2, Content::smooth, 7},
      {640, 480, 4, Content::noisy,  0},
      {640, 480, 5, Content::noisy,  1000},
      {333, 129, 7, Content::smooth, 255},
      {640, 480, 8, Content::noisy,  0},
      {999, 700, 8, Content::smooth, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " depth " +
                 std::to_string(c.depth) + " run " + std::to_string(c.run));
    Picture p = gifwrite_test::make_picture(c.width, c.height, c.depth, c.content);
    // Values above the palette keep their low bits either way.
    p.values[p.values.size() / 2] = 0xFF;
    p.values[p.values.size() / 3] = static_cast<int16_t>((1 << c.depth) + 1);
    // In the 1 x 1 picture all three of these land on the same pixel, and this last one stands: 2
    // at depth 1, whose low bit is 0.
    p.values.back() = static_cast<int16_t>(1 << c.depth);
    ASSERT_EQ(gifwrite_test::write_picture(p, "PIXELS.GIF"), GIF_WRITE_OK);
    serve_rows(p, c.run);
    GifWriteRequest r = gifwrite_test::request_for(p, "ROWS.GIF");
    ASSERT_EQ(gif_write(&r), GIF_WRITE_OK);
    EXPECT_TRUE(read_file(dir.file("ROWS.GIF")) == read_file(dir.file("PIXELS.GIF")));
    // The division rounds up, and the 1 is the closing call that returns 0: 640 x 480 in runs of
    // 1000 is 308 runs and so 309 calls.
    EXPECT_EQ(row_calls, (p.values.size() + row_run - 1) / row_run + 1);
  }
}

// The request promises 4 x 4 pixels but the source has none, so its first call already returns 0.
// One call must be enough to refuse, with no handle left open.
TEST_F(GifWriteRows, NoRowAtAllIsRefusedWithoutAFile) {
  const Picture p{4, 4, 8, {}};
  serve_rows(p, 0);
  GifWriteRequest r = gifwrite_test::request_for(p, "NONE.GIF");
  EXPECT_EQ(gif_write(&r), GIF_WRITE_REQUEST);
  EXPECT_EQ(row_calls, 1u);
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("NONE.GIF")));
}

TEST_F(GifWriteRows, EachRegistrationReplacesTheOtherKind) {
  const Picture p{2, 2, 8, {1, 2, 3, 4}};
  serve_rows(p, 0);
  gifwrite_test::serve(p.values);
  ASSERT_EQ(gifwrite_test::write_picture(p, "A.GIF"), GIF_WRITE_OK);
  EXPECT_EQ(row_calls, 0u);

  gifwrite_test::serve(p.values);
  serve_rows(p, 0);
  GifWriteRequest r = gifwrite_test::request_for(p, "B.GIF");
  ASSERT_EQ(gif_write(&r), GIF_WRITE_OK);
  // The pixel source was registered first this time, so a count of zero shows that the row source
  // took its place.
  EXPECT_EQ(gifwrite_test::source_calls(), 0u);
  EXPECT_TRUE(read_file(dir.file("A.GIF")) == read_file(dir.file("B.GIF")));
}

}  // namespace
