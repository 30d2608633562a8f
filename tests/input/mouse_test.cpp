// The driver calls and the key read used while cropping.
#include <gtest/gtest.h>

#include "display/display_type.h"
#include "input/mouse.h"
#include "pc/mouse.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Checks the program's mouse and key calls against a simulated machine. A test sets the input or
// hooks the mouse interrupt, makes the call, then looks at the answer or at BIOS memory. Each test
// builds its own TestMachine.
TEST(Mouse, OnlyTheLeftButtonCounts) {
  TestMachine tm;
  int16_t x, y;
  tm.m.input.hold(pc::BUTTON_RIGHT);
  EXPECT_EQ(mouse_read(&x, &y), 0);
  tm.m.input.hold(pc::BUTTON_LEFT | pc::BUTTON_RIGHT);
  EXPECT_EQ(mouse_read(&x, &y), 1);
}

TEST(Mouse, TheRangeIncludesItsMaximum) {
  TestMachine tm;
  mouse_set_range(640, 200, DISPLAY_CGA);
  // Far beyond both limits, so the position read back is the limit itself: 640, not 639.
  tm.m.input.point_at(5000, 5000);
  int16_t x, y;
  mouse_read_position(&x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 200);
}

int mouse_calls = 0;
pc::Handler real_mouse = nullptr;
// Counts a call and passes it on, so the driver still answers. real_mouse must hold the old vector
// before this one is installed.
void counting_mouse(pc::Regs& r) {
  ++mouse_calls;
  real_mouse(r);
}

TEST(Mouse, OnHerculesTheModeByteReadsSixUntilRestored) {
  struct Case {
    int16_t type;
    int calls;
    uint8_t during;
  };
  for (Case c : {Case{DISPLAY_VGA, 2, 0x07}, Case{DISPLAY_HERCULES, 3, 0x06}}) {
    TestMachine tm;
    // Starting from 7 shows that the 6 on Hercules comes from mouse_set_range, and that VGA leaves
    // the byte alone.
    pc::poke(pc::BIOS_VIDEO_MODE, 0x07);
    mouse_calls = 0;
    real_mouse = pc::get_vector(pc::INT_MOUSE);
    pc::set_vector(pc::INT_MOUSE, counting_mouse);
    mouse_set_range(720, 348, c.type);
    EXPECT_EQ(mouse_calls, c.calls);
    EXPECT_EQ(pc::peek(pc::BIOS_VIDEO_MODE), c.during);
    if (c.type == DISPLAY_HERCULES) mouse_restore_bios_mode();
    EXPECT_EQ(pc::peek(pc::BIOS_VIDEO_MODE), 0x07);
  }
}

TEST(Mouse, KeysReadAsCharacterOrScanCodeTimes256) {
  TestMachine tm;
  const std::pair<pc::KeyCode, uint16_t> cases[] = {{pc::keys::ESC, 0x1B},
                                                    {pc::keys::END, 0x4F00},
                                                    {pc::key_for_char('a'), 0x61},
                                                    {pc::keys::F1, 0x3B00}};
  for (auto [key, code] : cases) {
    tm.m.input.key(key);
    // END has no character, so its scan code 0x4F gives 0x4F * 256 = 0x4F00.
    EXPECT_EQ(read_key(), code);
  }
}

}  // namespace
