// The Hercules card shows what its registers say: the 6845 geometry, the
// four banks, the page bit, the display-enable and graphics bits, and the
// configuration switch that gates them.
#include <gtest/gtest.h>

#include "pc/frontend.h"
#include "pc/hercules.h"
#include "support/test_machine.h"

namespace {

using pc::FarPtr;
using testing_support::TestMachine;

// clang-format off
constexpr uint8_t GRAPHICS_CRTC[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
// R1 is the number of columns (50h = 80), R6 the number of rows (19h = 25) and R9 the last scan
// line of a row (0Dh, so 14 lines). In GRAPHICS_CRTC they give 45 columns and 87 rows of 4 lines.
constexpr uint8_t TEXT_CRTC[12] =     {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
// clang-format on

struct Counter : pc::Frontend {
  int changes = 0;
  void display_changed() override { ++changes; }
};

struct HerculesTest : ::testing::Test {
  HerculesTest()
      : tm([] {
          pc::Config c = testing_support::test_config();
          c.adapter = pc::AdapterKind::hercules;
          return c;
        }()) {}
  pc::Frame frame() { return tm.m.adapter->render(); }
  // Blanks the display with 02h, loads R0 to R11 through the index port 3B4h and the data port
  // 3B5h, and writes the wanted mode last, so the picture is never enabled with half a table. In
  // mode_control, 02h is graphics, 08h enables the display and 80h selects page 1.
  void program(const uint8_t* crtc, uint8_t mode_control) {
    pc::outp(0x3B8, 0x02);
    for (uint8_t r = 0; r < 12; ++r) {
      pc::outp(0x3B4, r);
      pc::outp(0x3B5, crtc[r]);
    }
    pc::outp(0x3B8, mode_control);
  }
  static int lit(const pc::Frame& f) {
    int n = 0;
    for (uint8_t p : f.pixels) n += p;
    return n;
  }
  TestMachine tm;
};

TEST_F(HerculesTest, GraphicsFollowsTheCrtcAndTheFourBanks) {
  // Must come before program(): without bit 0 here the card drops the graphics bit.
  pc::outp(0x3BF, 0x01);
  program(GRAPHICS_CRTC, 0x0A);
  ASSERT_TRUE(tm.m.adapter->graphics());
  pc::fill_block({0xB000, 0}, 0x00, 0x8000);
  pc::poke({0xB000, 0x0000}, 0x80);       // row 0, column 0
  pc::poke({0xB000, 0x2000}, 0x40);       // row 1, column 1
  pc::poke({0xB000, 0x6000 + 89}, 0x01);  // row 3, column 719
  pc::poke({0xB000, 0x005A}, 0x80);       // row 4, column 0
  pc::poke({0xB000, 0x7E3C}, 0x80);       // row 347, column 0
  pc::Frame f = frame();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 348);
  EXPECT_EQ(lit(f), 5);
  EXPECT_EQ(f.at(0, 0), 1);
  EXPECT_EQ(f.at(1, 1), 1);
  EXPECT_EQ(f.at(719, 3), 1);
  EXPECT_EQ(f.at(0, 4), 1);
  EXPECT_EQ(f.at(0, 347), 1);
}

TEST_F(HerculesTest, AWrongTableOrAMissingBitShowsAWrongPicture) {
  pc::outp(0x3BF, 0x01);
  program(TEXT_CRTC, 0x0A);  // graphics with the text timings
  pc::Frame f = frame();
  // In graphics a column is 16 pixels wide, so 80 text columns give 1280; the height is 25 rows of
  // 14 lines.
  EXPECT_EQ(f.width, 80 * 16);
  EXPECT_EQ(f.height, 25 * 14);

  program(GRAPHICS_CRTC, 0x02);  // display never enabled
  pc::fill_block({0xB000, 0}, 0xFF, 0x8000);
  EXPECT_TRUE(tm.m.adapter->graphics());
  EXPECT_EQ(lit(frame()), 0);
}

TEST_F(HerculesTest, TheConfigurationSwitchGatesGraphicsAndPage1) {
  program(GRAPHICS_CRTC, 0x0A);  // switch still 0: the graphics bit is lost
  EXPECT_FALSE(tm.m.adapter->graphics());
  EXPECT_EQ(pc::peek({0xB800, 0}), 0xFF) << "page 1 is not mapped";

  // Bit 0 admits the graphics bit and bit 1 maps page 1 at B800h, so the byte can be written
  // before the mode is set.
  pc::outp(0x3BF, 0x03);
  pc::poke({0xB800, 0x0000}, 0x80);
  program(GRAPHICS_CRTC, 0x8A);  // page 1
  pc::Frame f = frame();
  EXPECT_EQ(lit(f), 1);
  EXPECT_EQ(f.at(0, 0), 1);

  pc::outp(0x3BF, 0x01);
  EXPECT_EQ(pc::peek({0xB800, 0}), 0xFF);
}

TEST_F(HerculesTest, GraphicsAndEnableChangesReachTheFrontEnds) {
  Counter counter;
  tm.m.add_frontend(&counter);
  pc::outp(0x3BF, 0x01);
  program(GRAPHICS_CRTC, 0x0A);
  EXPECT_GE(counter.changes, 1);
  int entering = counter.changes;
  program(GRAPHICS_CRTC, 0x0A);  // display off and on again
  EXPECT_GT(counter.changes, entering);
  // The counter is local to this test, while tm belongs to the fixture and outlives it; left
  // registered, it would be a dangling pointer.
  tm.m.remove_frontend(&counter);
}

TEST_F(HerculesTest, Bit7DropsDuringTheRetraceOnceAFrame) {
  int clear = 0, reads = 0;
  // 20000 us is one frame at 50 Hz. Bit 7 is 0 during the retrace, so clear reads must occur but
  // stay under a quarter.
  uint64_t end = tm.m.clock.now_us() + 20000;
  while (tm.m.clock.now_us() < end) {
    ++reads;
    if (!(pc::inp(0x3BA) & 0x80)) ++clear;
  }
  EXPECT_GT(clear, 0);
  EXPECT_LT(clear, reads / 4);
}

TEST_F(HerculesTest, BootsInTextModeSeven) {
  EXPECT_EQ(tm.m.adapter->boot_mode(), 0x07);
  // The cast holds because the fixture always configures a Hercules adapter.
  auto& h = static_cast<pc::Hercules&>(*tm.m.adapter);
  for (int r = 0; r < 12; ++r) EXPECT_EQ(h.crtc(r), TEXT_CRTC[r]) << "R" << r;
  EXPECT_FALSE(h.graphics());
  EXPECT_EQ(pc::peekw({0xB000, 0}), 0x0720);
  pc::Frame f = frame();
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 350);
}

}  // namespace
