// Where a picture goes, how its rows are laid out, and how it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/startup.h"
#include "gifread/gifread.h"
#include "pc/ems.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "store/store.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Starts an image of the given size; the exit status when the store gave up.
int begin(uint16_t width, uint16_t height) {
  // Fills in what the GIF reader would have set before its image-start handler runs. A normal
  // return gives -1, which callers take as success.
  gif_image.width = width;
  gif_image.height = height;
  std::strcpy(source_name, "PIC.GIF");
  try {
    store_begin_image(0);
  } catch (const pc::ProgramExit& e) {
    return e.status;
  }
  return -1;
}

// The store takes the row number and pixels from gif_image, not from arguments. Values step by 7
// and wrap at 256; as 7 is odd, they repeat only after 256 columns, so a shifted row shows up.
void put_row(uint16_t row, uint8_t seed) {
  gif_image.row = row;
  for (int x = 0; x < gif_image.width; ++x) gif_image.line[x] = static_cast<uint8_t>(seed + x * 7);
  store_put_line();
}

// Expects the pattern put_row wrote with the same seed. The ASSERTs end only this helper, not the
// test that calls it.
void expect_row(uint16_t row, uint8_t seed) {
  pc::FarPtr p = store_get_line(row);
  ASSERT_FALSE(p.is_null());
  std::vector<uint8_t> got(gif_image.width);
  pc::read_block(p, got.data(), got.size());
  for (int x = 0; x < gif_image.width; ++x)
    ASSERT_EQ(got[x], static_cast<uint8_t>(seed + x * 7)) << "row " << row << " column " << x;
}

// Reads one entry of the line-start table from the virtual PC's memory: four bytes a row, the page
// word first and the offset word after it.
LineStartEntry entry(uint16_t row) {
  pc::FarPtr p = far_add(image_store.line_starts, row * 4);
  return {pc::peekw(p), pc::peekw(far_add(p, 2))};
}

pc::Config small_conventional() {
  pc::Config c = testing_support::test_config();
  c.conv_kb = 64;
  return c;
}

TEST(Store, RowsAreLaidOutSoNoneCrossesAPage) {
  struct Case {
    uint16_t width;
    int rows_per_page;
  };
  // The widths sit on either side of the limit of 16383 bytes in use a page. Three rows of 5461
  // are exactly 16383 and fit, three of 5462 are 16386 and do not. Two rows of 8192 would need
  // 16384, one byte over the limit, so each gets a page of its own.
  const Case cases[] = {{5000, 3}, {5461, 3}, {5462, 2}, {8192, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TestMachine tm(small_conventional());
    ASSERT_EQ(begin(c.width, 12), -1);
    ASSERT_NE(image_store.ems_handle, -1);
    for (uint16_t y = 0; y < 12; ++y) {
      LineStartEntry e = entry(y);
      EXPECT_EQ(e.page, y / c.rows_per_page);
      EXPECT_EQ(e.offset, (y % c.rows_per_page) * c.width);
      EXPECT_LE(e.offset + c.width, 16383);
    }
    // Pages are rounded up: 12 rows at 3 a page give (12 + 2) / 3 = 4.
    EXPECT_EQ(tm.m.ems->allocated().at(0).second, (12 + c.rows_per_page - 1) / c.rows_per_page);
  }
}

TEST(Store, ConventionalMemoryWhileItLeaves4096BytesFree) {
  // 5461 x 16: a dither buffer of 10928 bytes, a picture of 87376; 100 KB
  // leave exactly the picture and 4096 bytes.
  pc::Config c = testing_support::test_config();
  c.conv_kb = 100;
  {
    // A row of 5461 pixels takes 683 dither bytes, and 16 rows 10928. With the picture's 87376 and
    // the 4096 to be left free that is 102400, all of the 100 KB, so the smallest further
    // allocation tips the picture into EMS.
    TestMachine tm(c);
    ASSERT_EQ(begin(5461, 16), -1);
    EXPECT_EQ(image_store.ems_handle, -1);
    EXPECT_FALSE(image_store.conventional.is_null());
  }
  {
    TestMachine tm(c);
    platform::far_alloc(16);  // one paragraph less
    ASSERT_EQ(begin(5461, 16), -1);
    EXPECT_NE(image_store.ems_handle, -1);
    EXPECT_TRUE(image_store.conventional.is_null());
  }
}

// 1000 x 100 pixels are 100000 bytes, beyond the 64 KB of conventional memory, and with no EMS
// there is nowhere else to go.
TEST(Store, WithoutAManagerATooLargePictureStops) {
  pc::Config c = small_conventional();
  c.ems_kb = 0;
  TestMachine tm(c);
  EXPECT_EQ(begin(1000, 100), platform::EXIT_FATAL);
  EXPECT_NE(tm.console.find("Error allocating memory for GIF file"), std::string::npos);
}

// Either dimension being zero is enough. Each case boots its own machine, so the message found
// belongs to that case alone.
TEST(Store, AnEmptyPictureStopsAtTheDitherBuffer) {
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 10}, {10, 0}}) {
    TestMachine tm;
    EXPECT_EQ(begin(w, h), platform::EXIT_FATAL);
    EXPECT_NE(tm.console.find("Error allocating memory for dithering buffer"), std::string::npos);
  }
}

// The picture's 131072 bytes rule out conventional memory, but at 4 bytes a row its table needs
// 65536, one more than 16 bits can count. The stop must leave no EMS pages allocated.
TEST(Store, TooManyRowsForTheLineStartTable) {
  TestMachine tm(small_conventional());
  EXPECT_EQ(begin(8, 16384), platform::EXIT_FATAL);
  EXPECT_NE(tm.console.find("Error allocating memory for EMS linestart table"), std::string::npos);
  EXPECT_TRUE(tm.m.ems->allocated().empty());
}

// Rows of 8000 bytes go two to a page, so 8 rows need four pages where only two exist. The
// line-start table must not outlive the failure.
TEST(Store, RefusedEmsPagesStopWithTheirOwnMessage) {
  pc::Config c = small_conventional();
  c.ems_kb = 32;  // two pages; the picture needs more
  TestMachine tm(c);
  EXPECT_EQ(begin(8000, 8), platform::EXIT_FATAL);
  EXPECT_NE(tm.console.find("Error allocating EMS memory"), std::string::npos);
  EXPECT_TRUE(image_store.line_starts.is_null());
}

// 3000 x 20 pixels and their 7500 dither bytes come to 67500, just too much for 64 KB, so the
// machine's size alone picks the store. Rows arrive in the four GIF interlace passes and must be
// filed by gif_image.row, not by arrival.
TEST(Store, RowsComeBackFromEitherStoreInAnyOrderOfArrival) {
  for (bool ems : {false, true}) {
    SCOPED_TRACE(ems ? "EMS" : "conventional");
    TestMachine tm(ems ? small_conventional() : testing_support::test_config());
    ASSERT_EQ(begin(3000, 20), -1);
    ASSERT_EQ(image_store.ems_handle != -1, ems);
    // clang-format off
    const uint16_t interlaced[] = {0, 8, 16, 4, 12, 2, 6, 10, 14, 18, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
    // clang-format on
    for (uint16_t row : interlaced) put_row(row, static_cast<uint8_t>(row * 3));
    EXPECT_EQ(image_store.lines_stored, 20);
    for (uint16_t row = 0; row < 20; ++row) expect_row(row, static_cast<uint8_t>(row * 3));
  }
}

// Rows 0 and 2 both start at offset 0, of pages 0 and 1, so their addresses are equal. The peek
// through `first` comes after page 1 was mapped and therefore sees row 2's first byte, 20.
TEST(Store, AnEmsRowAddressHoldsOnlyUntilTheNextFetch) {
  TestMachine tm(small_conventional());
  ASSERT_EQ(begin(8000, 8), -1);  // two rows a page
  put_row(0, 10);
  put_row(2, 20);
  pc::FarPtr first = store_get_line(0);
  pc::FarPtr other = store_get_line(2);  // page 1 now fills the frame
  EXPECT_EQ(first, other);
  EXPECT_EQ(pc::peek(first), 20);
}

// fatal_read_error must leave by throwing ProgramExit; FAIL() catches a plain return. The pages
// are checked before the machine goes, so only the program itself can have released them.
TEST(Store, FatalReadErrorReleasesEmsAndStops) {
  TestMachine tm(small_conventional());
  ASSERT_EQ(begin(8000, 8), -1);
  ASSERT_FALSE(tm.m.ems->allocated().empty());
  try {
    fatal_read_error("Error reading data");
    FAIL();
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, platform::EXIT_FATAL);
  }
  EXPECT_TRUE(tm.m.ems->allocated().empty());
  EXPECT_NE(tm.console.find("Fatal error - Error reading data"), std::string::npos);
}

// Bits are rounded up to whole bytes. Width 65535 guards against 16-bit arithmetic: 65535 + 7
// would wrap to 6 and give 0 bytes instead of 8192.
TEST(Store, DitherRowBytes) {
  // clang-format off
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0,     0},
      {1,     1},
      {8,     1},
      {9,     2},
      {640,   80},
      {65535, 8192},
  };
  // clang-format on
  for (auto [width, bytes] : cases) EXPECT_EQ(dither_row_bytes(width), bytes) << width;
}

// Pointer and distance are each split into paragraphs and a remainder, then added without a
// further carry: 1234:000F plus 1234:0005 is 2468:0014. The offset can thus exceed 15. The second
// case shows that adding 0 still normalises.
TEST(Store, FarAddNormalises) {
  EXPECT_EQ(far_add(pc::FarPtr{0x1234, 0x000F}, 0x12345), (pc::FarPtr{0x2468, 0x0014}));
  EXPECT_EQ(far_add(pc::FarPtr{0x1000, 0xFFFF}, 0), (pc::FarPtr{0x1FFF, 0x000F}));
}

}  // namespace
