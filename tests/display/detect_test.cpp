// Which adapter the program finds, on every machine the PC can be.
#include <gtest/gtest.h>

#include "control/startup.h"
#include "display/screen.h"
#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

struct DetectCase {
  const char* name;
  pc::AdapterKind adapter;
  int mode;  // set before detection; -1 leaves the boot mode
  int16_t expected;
  bool hercules_test;  // the status port was watched until the clock ticked over
};

const DetectCase CASES[] = {
    {"vga in colour text", pc::AdapterKind::vga, -1, DISPLAY_VGA, false},
    {"vga in mode 12h", pc::AdapterKind::vga, 0x12, DISPLAY_VGA, false},
    {"vga in mode 7", pc::AdapterKind::vga, 0x07, DISPLAY_NONE, true},
    {"ega in mode 3", pc::AdapterKind::ega, -1, DISPLAY_EGA, false},
    {"ega in mode 7", pc::AdapterKind::ega, 0x07, DISPLAY_NONE, true},
    {"cga, no rom", pc::AdapterKind::cga, -1, DISPLAY_CGA, false},
    {"hercules", pc::AdapterKind::hercules, -1, DISPLAY_HERCULES, false},
    {"mda, bit 7 never set", pc::AdapterKind::mda, -1, DISPLAY_NONE, true},
    {"no adapter", pc::AdapterKind::none, -1, DISPLAY_NONE, false},
};

TEST(Detect, EachMachineGivesItsAdapter) {
  for (const DetectCase& c : CASES) {
    SCOPED_TRACE(c.name);
    TestMachine tm(testing_support::test_config(c.adapter));
    forced_display_type = DISPLAY_NONE;
    if (c.mode >= 0) testing_support::set_video_mode(static_cast<uint8_t>(c.mode));
    uint32_t ticks = tm.m.clock.ticks();
    EXPECT_EQ(display_detect(), c.expected);
    EXPECT_EQ(tm.m.clock.ticks() != ticks, c.hercules_test);
  }
}

TEST(Detect, AForcedTypeIsReturnedWithoutTouchingTheMachine) {
  TestMachine tm(testing_support::test_config(pc::AdapterKind::cga));
  forced_display_type = DISPLAY_EGA;
  uint64_t before = tm.m.clock.now_us();
  uint64_t video = pc::video_generation();
  EXPECT_EQ(display_detect(), DISPLAY_EGA);
  EXPECT_EQ(forced_display_type, DISPLAY_EGA);
  EXPECT_EQ(tm.m.clock.now_us(), before) << "no service call, no port read";
  EXPECT_EQ(pc::video_generation(), video) << "no video memory written";
}

TEST(Detect, AMonochromeCardStopsTheSearchBeforeB800) {
  TestMachine tm(testing_support::test_config(pc::AdapterKind::mda));
  forced_display_type = DISPLAY_NONE;
  // Colour memory beside the monochrome card: a search that went on would find it.
  std::vector<uint8_t> colour(0x4000, 0x11);
  tm.m.memory.map(0xB8000, 0x4000, colour.data(), 0x4000, pc::PAGE_READ | pc::PAGE_WRITE);
  EXPECT_EQ(display_detect(), DISPLAY_NONE);
  for (uint8_t b : colour) ASSERT_EQ(b, 0x11);
}

TEST(Detect, ProbeRestoresWhatItFoundOnlyWhenThePatternHeld) {
  TestMachine tm(testing_support::test_config());
  std::vector<uint8_t> ram(0x1000, 0x3C);
  tm.m.memory.map(0xD0000, 0x1000, ram.data(), 0x1000, pc::PAGE_READ | pc::PAGE_WRITE);
  EXPECT_EQ(display_probe_video_ram(0xD000), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ram[i], 0x3C);

  // Takes writes but reads FFh: the pattern does not come back, and the
  // saved FFh bytes are not written back over it.
  std::vector<uint8_t> sink(0x1000, 0x3C);
  tm.m.memory.map(0xD1000, 0x1000, sink.data(), 0x1000, pc::PAGE_WRITE);
  EXPECT_EQ(display_probe_video_ram(0xD100), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sink[i], video_probe_pattern[i]);

  EXPECT_EQ(display_probe_video_ram(0xE000), 0) << "nothing decodes E000h";
}

TEST(Detect, TickCountIsTheBiosClock) {
  TestMachine tm(testing_support::test_config());
  tm.m.clock.pause_ms(3 * 3600 * 1000);  // three hours: beyond 16 bits of ticks
  uint32_t expected = tm.m.clock.ticks();
  EXPECT_GT(expected, 0xFFFFu);
  uint32_t got = bios_tick_count();
  EXPECT_TRUE(got == expected || got == expected + 1);
}

}  // namespace
