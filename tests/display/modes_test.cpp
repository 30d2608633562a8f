// Entering and leaving graphics on each adapter, the Hercules programming,
// and the screen's row tables.
#include <gtest/gtest.h>

#include <vector>

#include "display/screen.h"
#include "pc/bios.h"
#include "pc/frontend.h"
#include "pc/hercules.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Puts emulated adapters into graphics and back to text, then checks the result from the machine's
// side: the BIOS mode byte, the card's registers and memory, and the size of the rendered frame.
// Each mode test builds its own TestMachine before calling the display code, because those calls
// act on the current machine. The row table tests need no machine: they read only the globals that
// display_build_row_table fills, and these keep their values from one call to the next.
uint8_t bios_mode() {
  return pc::peek(pc::BIOS_VIDEO_MODE);
}

struct EnterCase {
  const char* name;
  pc::AdapterKind adapter;
  int16_t type;
  uint8_t graphics_mode;  // the BIOS mode byte in graphics
  uint16_t width, height;
};

const EnterCase ENTER[] = {
    {"cga", pc::AdapterKind::cga, DISPLAY_CGA, 0x06, 640, 200},
    {"ega", pc::AdapterKind::ega, DISPLAY_EGA, 0x10, 640, 350},
    {"vga", pc::AdapterKind::vga, DISPLAY_VGA, 0x12, 640, 480},
};

TEST(Modes, BiosAdaptersEnterTheirModeAndLeaveToColourText) {
  for (const EnterCase& c : ENTER) {
    SCOPED_TRACE(c.name);
    TestMachine tm(testing_support::test_config(c.adapter));
    ASSERT_EQ(display_enter_graphics(c.type), 1);
    EXPECT_EQ(bios_mode(), c.graphics_mode);
    EXPECT_TRUE(tm.m.adapter->graphics());
    pc::Frame f = tm.m.adapter->render();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    display_leave_graphics(c.type);
    EXPECT_EQ(bios_mode(), 0x03);
    EXPECT_FALSE(tm.m.adapter->graphics());
  }
}

TEST(Modes, UnknownTypesTouchNothing) {
  // The braces make 0 and 5 int16_t, since a range-for over a braced list needs one element type.
  for (int16_t type : {DISPLAY_NONE, DISPLAY_VGA_FORCED, int16_t{0}, int16_t{5}}) {
    TestMachine tm(testing_support::test_config(pc::AdapterKind::vga));
    // The emulated clock serves as the witness: a service call or port access would advance it, so
    // an equal count means the machine was left alone.
    uint64_t before = tm.m.clock.now_us();
    EXPECT_EQ(display_enter_graphics(type), 0);
    display_leave_graphics(type);
    EXPECT_EQ(tm.m.clock.now_us(), before);
    EXPECT_EQ(bios_mode(), 0x03);
  }
}

// Whether interrupts were enabled each time the card's picture changed.
struct InterruptWatch : pc::Frontend {
  std::vector<bool> seen;
  // Samples the flag at the moment of the change, so a gap with interrupts enabled in mid-sequence
  // is caught even if the flag is right at the end.
  void display_changed() override { seen.push_back(pc::machine().interrupts); }
};

struct HerculesModes : ::testing::Test {
  HerculesModes() : tm(testing_support::test_config(pc::AdapterKind::hercules)) {
    // The cast holds only because the configuration above selects the Hercules adapter; tm keeps
    // ownership of the card.
    card = static_cast<pc::Hercules*>(tm.m.adapter.get());
    tm.m.add_frontend(&watch);
  }
  // Runs before any member is destroyed, so the machine drops its pointer while watch still
  // exists; watch itself goes before tm.
  ~HerculesModes() override { tm.m.remove_frontend(&watch); }
  TestMachine tm;
  pc::Hercules* card;
  InterruptWatch watch;
};

TEST_F(HerculesModes, EnterProgramsTheCardAndClearsPage0) {
  // Dirties all 32 KB first, so the zeros found later can only come from entering graphics.
  pc::fill_block({0xB000, 0}, 0xFF, 0x8000);
  ASSERT_EQ(display_enter_graphics(DISPLAY_HERCULES), 1);
  for (int r = 0; r < CRTC_TABLE_SIZE; ++r)
    EXPECT_EQ(card->crtc(r), hercules_graphics_crtc[r]) << "R" << r;
  EXPECT_EQ(card->mode_control(), 0x0A);
  EXPECT_EQ(card->config(), 0x01);
  EXPECT_TRUE(card->graphics());
  for (uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(card->memory()[i], 0) << i;
  pc::Frame f = card->render();
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 348);
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(watch.seen.empty());
  for (bool enabled : watch.seen) EXPECT_FALSE(enabled) << "programmed with interrupts enabled";
  EXPECT_TRUE(tm.m.interrupts);
}

TEST_F(HerculesModes, LeaveRestoresTextAndBlanksSixteenKilobytes) {
  ASSERT_EQ(display_enter_graphics(DISPLAY_HERCULES), 1);
  pc::fill_block({0xB000, 0}, 0xFF, 0x8000);
  display_leave_graphics(DISPLAY_HERCULES);
  for (int r = 0; r < CRTC_TABLE_SIZE; ++r)
    EXPECT_EQ(card->crtc(r), hercules_text_crtc[r]) << "R" << r;
  EXPECT_EQ(card->mode_control(), 0x28);
  EXPECT_EQ(card->config(), 0x00);
  EXPECT_FALSE(card->graphics());
  // Each text cell is a character byte, then an attribute byte: a blank, 20h, with attribute 07h.
  // 8192 such words end at 4000h.
  for (uint32_t i = 0; i < 0x4000; i += 2) {
    ASSERT_EQ(card->memory()[i], 0x20) << i;
    ASSERT_EQ(card->memory()[i + 1], 0x07) << i;
  }
  EXPECT_EQ(card->memory()[0x4000], 0xFF) << "the fill stops after 8192 words";
  pc::Frame f = card->render();
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 350);
  // The list also holds the changes recorded while entering graphics.
  for (bool enabled : watch.seen) EXPECT_FALSE(enabled);
  EXPECT_TRUE(tm.m.interrupts);
}

// The cursor goes below every mode's last row, on the page the BIOS reports.
pc::Handler real_video = nullptr;
std::vector<pc::Regs> cursor_calls;
void watch_cursor(pc::Regs& r) {
  // Copies the registers before the real handler runs, since that may change them.
  if (r.ah() == pc::videofn::SET_CURSOR) cursor_calls.push_back(r);
  real_video(r);
}

TEST(Modes, ParkCursorPutsItOnRow31) {
  TestMachine tm(testing_support::test_config(pc::AdapterKind::vga));
  cursor_calls.clear();
  // The real vector must be saved before the hook goes in, because watch_cursor calls through it.
  real_video = pc::get_vector(pc::INT_VIDEO);
  pc::set_vector(pc::INT_VIDEO, watch_cursor);
  display_park_cursor();
  ASSERT_EQ(cursor_calls.size(), 1u);
  // DH is the row and DL the column, so 1F00h is row 31, column 0.
  EXPECT_EQ(cursor_calls[0].dx, 0x1F00);
  EXPECT_EQ(cursor_calls[0].bh(), 0);
}

struct RowCase {
  int16_t type;
  int y;
  // CGA row 199 is odd, so 2000h + 99 * 80 = 3EF0h; Hercules row 347 has remainder 3 by 4, so 3 *
  // 2000h + 86 * 90 = 7E3Ch.
  uint16_t offset;
};

// clang-format off
const RowCase ROWS[] = {
    {DISPLAY_CGA,      0,   0x0000},
    {DISPLAY_CGA,      1,   0x2000},
    {DISPLAY_CGA,      2,   0x0050},
    {DISPLAY_CGA,      3,   0x2050},
    {DISPLAY_CGA,      199, 0x3EF0},
    {DISPLAY_HERCULES, 0,   0x0000},
    {DISPLAY_HERCULES, 1,   0x2000},
    {DISPLAY_HERCULES, 2,   0x4000},
    {DISPLAY_HERCULES, 3,   0x6000},
    {DISPLAY_HERCULES, 4,   0x005A},
    {DISPLAY_HERCULES, 347, 0x7E3C},
    {DISPLAY_EGA,      349, 349 * 80},
    {DISPLAY_VGA,      479, 479 * 80},
};
// clang-format on

struct ScreenCase {
  int16_t type;
  uint16_t segment;
  int16_t width, height;
  uint16_t row_bytes;
};

const ScreenCase SCREENS[] = {
    {DISPLAY_CGA, 0xB800, 640, 200, 80},
    {DISPLAY_EGA, 0xA000, 640, 350, 80},
    {DISPLAY_VGA, 0xA000, 640, 480, 80},
    {DISPLAY_HERCULES, 0xB000, 720, 348, 90},
};

TEST(RowTable, EachTypeLaysOutItsRows) {
  for (const ScreenCase& s : SCREENS) {
    SCOPED_TRACE(s.type);
    display_build_row_table(s.type);
    EXPECT_EQ(video_segment, s.segment);
    EXPECT_EQ(screen_width, s.width);
    EXPECT_EQ(screen_height, s.height);
    EXPECT_EQ(screen_row_bytes, s.row_bytes);
    for (const RowCase& r : ROWS) {
      // The table holds one type at a time, so rows of the other types are skipped.
      if (r.type != s.type) continue;
      EXPECT_EQ(screen_row_table[r.y], (pc::FarPtr{s.segment, r.offset})) << "row " << r.y;
    }
  }
}

TEST(RowTable, AnUnknownTypeLeavesEverything) {
  // Gives the globals known values, so the checks don't depend on which test ran earlier.
  display_build_row_table(DISPLAY_HERCULES);
  display_build_row_table(DISPLAY_NONE);
  display_build_row_table(DISPLAY_VGA_FORCED);
  EXPECT_EQ(screen_width, 720);
  EXPECT_EQ(screen_row_table[347], (pc::FarPtr{0xB000, 0x7E3C}));
}

}  // namespace
