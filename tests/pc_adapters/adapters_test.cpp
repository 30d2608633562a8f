// The adapters as a program finds them: ROM, BIOS functions, memory, modes,
// and the frame each one renders.
#include <gtest/gtest.h>

#include <bit>

#include "pc/bios.h"
#include "pc/mouse.h"
#include "pc/vga.h"
#include "support/test_machine.h"

namespace {

using pc::AdapterKind;
using pc::FarPtr;
using testing_support::TestMachine;

// Drives the display adapters as a program would, through int 10h, ports and far memory, and
// compares the answers with tables of expected values. Tests that walk a table build a new
// TestMachine for each row, so no mode or memory contents carry over. Where a picture is checked,
// the mode is set first, then memory is written, then the frame is rendered, because an accepted
// mode set clears the memory. The small helpers act on the current machine, so a TestMachine must
// be alive when they are called.
uint8_t bios_mode() {
  return pc::peek(pc::BIOS_VIDEO_MODE);
}

// Tells RAM from an address that nothing decodes. The two patterns are complements, so a fixed
// value such as FFh can match one of them at most. The probed byte is overwritten and keeps A5h.
bool ram_at(uint16_t segment) {
  FarPtr p{segment, 0x0010};
  pc::poke(p, 0x5A);
  bool ok = pc::peek(p) == 0x5A;
  pc::poke(p, 0xA5);
  return ok && pc::peek(p) == 0xA5;
}

// Polls until bit 7 is seen or the given machine time has passed. Nothing in the loop but its own
// reads can move the clock, so it ends only because they cost machine time.
bool status_bit7_within(uint16_t port, uint64_t us) {
  pc::Machine& m = pc::machine();
  uint64_t end = m.clock.now_us() + us;
  while (m.clock.now_us() < end)
    if (pc::inp(port) & 0x80) return true;
  return false;
}

struct Probe {
  const char* name;
  AdapterKind kind;
  bool rom;
  bool functionality;
  uint8_t boot_mode;
  bool ram_b000, ram_b800;
  // True if bit 7 of 3BAh was seen set at least once. An undecoded port reads FFh and counts as
  // true as well, which leaves the MDA as the one row with false.
  bool retrace_bit_3ba;
};

const Probe PROBES[] = {
    // In a colour mode the EGA and VGA leave 3BAh undecoded: it reads FFh.
    {"vga", AdapterKind::vga, true, true, 0x03, false, true, true},
    {"ega", AdapterKind::ega, true, false, 0x03, false, true, true},
    {"cga", AdapterKind::cga, false, false, 0x03, false, true, true},  // 3BAh undecoded: FFh
    {"hercules", AdapterKind::hercules, false, false, 0x07, true, false, true},
    {"mda", AdapterKind::mda, false, false, 0x07, true, false, false},
    {"none", AdapterKind::none, false, false, 0x03, false, false, true},
};

TEST(Adapters, WhatDetectionProbesSee) {
  for (const Probe& p : PROBES) {
    SCOPED_TRACE(p.name);
    TestMachine tm(testing_support::test_config(p.kind));
    bool signature = pc::peek({0xC000, 0}) == 0x55 && pc::peek({0xC000, 1}) == 0xAA;
    EXPECT_EQ(signature, p.rom);
    pc::Regs r;
    // AL goes in as 0, so a BIOS without function 1Bh, which leaves it alone, cannot be taken for
    // one that answers 1Bh.
    r.ax = 0x1B00;
    r.es = 0x0060;
    pc::int86(pc::INT_VIDEO, r);
    EXPECT_EQ(r.al() == 0x1B, p.functionality);
    EXPECT_EQ(bios_mode(), p.boot_mode);
    EXPECT_EQ(ram_at(0xB000), p.ram_b000);
    EXPECT_EQ(ram_at(0xB800), p.ram_b800);
    // Four frames of a monochrome monitor.
    EXPECT_EQ(status_bit7_within(0x3BA, 80000), p.retrace_bit_3ba);
  }
}

TEST(Adapters, VgaFunctionalityPointsAtItsStaticTable) {
  TestMachine tm(testing_support::test_config(AdapterKind::vga));
  testing_support::set_video_mode(0x12);
  pc::Regs r;
  r.ax = 0x1B00;
  r.es = 0x0060;
  r.di = 0x0010;
  pc::int86(pc::INT_VIDEO, r);
  ASSERT_EQ(r.al(), 0x1B);
  // The answer starts with a far pointer, offset word first and segment word after it, while
  // FarPtr takes the segment first. The current mode follows at byte 4, which is 0060:0014.
  FarPtr table{pc::peekw({0x0060, 0x0012}), pc::peekw({0x0060, 0x0010})};
  EXPECT_EQ(table, (FarPtr{0xC000, pc::VGA_STATIC_TABLE_OFFSET}));
  EXPECT_EQ(pc::peek({0x0060, 0x0014}), 0x12);  // current mode
  // Modes 3, 6 and 7; none of 8-0Fh; 10h, 11h and 12h but not 13h.
  EXPECT_EQ(pc::peek(table), 0xC8);
  EXPECT_EQ(pc::peek({table.seg, uint16_t(table.off + 1)}), 0x00);
  EXPECT_EQ(pc::peek({table.seg, uint16_t(table.off + 2)}), 0x07);

  // Eight bits wide on purpose: the sum wraps modulo 256, and that remainder has to be 0 for a
  // valid option ROM.
  uint8_t sum = 0;
  for (uint32_t i = 0; i < pc::VGA_ROM_SIZE; ++i) sum += pc::peek({0xC000, uint16_t(i)});
  EXPECT_EQ(sum, 0) << "option ROM checksum";
}

// In a row with accepted false, the graphics flag, size and segment are those of the boot mode,
// which must stay in force: vga 13h expects the 720 by 400 of mode 3.
struct ModeCase {
  const char* name;
  AdapterKind kind;
  uint8_t mode;
  bool accepted;
  bool graphics;
  uint16_t width, height;
  uint16_t segment;  // where the mode's memory lies
};

const ModeCase MODES[] = {
    {"vga 12h", AdapterKind::vga, 0x12, true, true, 640, 480, 0xA000},
    {"vga 11h", AdapterKind::vga, 0x11, true, true, 640, 480, 0xA000},
    {"vga 10h", AdapterKind::vga, 0x10, true, true, 640, 350, 0xA000},
    {"vga 6", AdapterKind::vga, 0x06, true, true, 640, 200, 0xB800},
    {"vga 3", AdapterKind::vga, 0x03, true, false, 720, 400, 0xB800},
    {"vga 7", AdapterKind::vga, 0x07, true, false, 720, 350, 0xB000},
    {"vga 13h", AdapterKind::vga, 0x13, false, false, 720, 400, 0xB800},
    {"ega 10h", AdapterKind::ega, 0x10, true, true, 640, 350, 0xA000},
    {"ega 6", AdapterKind::ega, 0x06, true, true, 640, 200, 0xB800},
    {"ega 3", AdapterKind::ega, 0x03, true, false, 640, 350, 0xB800},
    {"ega 12h", AdapterKind::ega, 0x12, false, false, 640, 350, 0xB800},
    {"cga 6", AdapterKind::cga, 0x06, true, true, 640, 200, 0xB800},
    {"cga 3", AdapterKind::cga, 0x03, true, false, 640, 200, 0xB800},
    {"cga 10h", AdapterKind::cga, 0x10, false, false, 640, 200, 0xB800},
    {"hercules 7", AdapterKind::hercules, 0x07, true, false, 720, 350, 0xB000},
    {"hercules 6", AdapterKind::hercules, 0x06, false, false, 720, 350, 0xB000},
    {"mda 7", AdapterKind::mda, 0x07, true, false, 720, 350, 0xB000},
};

TEST(Adapters, ModeSetsClearMemoryAndShapeTheFrame) {
  for (const ModeCase& c : MODES) {
    SCOPED_TRACE(c.name);
    TestMachine tm(testing_support::test_config(c.kind));
    uint8_t before = bios_mode();
    // Where the boot mode already decodes the segment, as B800h for cga 6, these bytes make the
    // clearing visible. Both are written because a text cell is a character and an attribute.
    pc::poke({c.segment, 0}, 0xFF);
    pc::poke({c.segment, 1}, 0xFF);
    testing_support::set_video_mode(c.mode);
    EXPECT_EQ(bios_mode(), c.accepted ? c.mode : before);
    EXPECT_EQ(tm.m.adapter->graphics(), c.graphics);
    pc::Frame f = tm.m.adapter->render();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    // Only an accepted mode set promises cleared memory. A refused one is done once the old mode
    // and frame size are seen to stand.
    if (!c.accepted) continue;
    // Cleared as a BIOS clears: graphics to 0, text to spaces on attribute 07h.
    uint16_t blank = c.graphics ? 0x0000 : 0x0720;
    // Words are stored low byte first, so 0720h is the space 20h at offset 0 and the attribute 07h
    // at offset 1.
    EXPECT_EQ(pc::peekw({c.segment, 0}), blank);
    int lit = 0;
    for (uint8_t p : f.pixels) lit += p;
    EXPECT_EQ(lit, 0);
  }
}

TEST(Adapters, EgaAndVgaGraphicsMemoryLeavesTheA000WindowInTextModes) {
  TestMachine tm(testing_support::test_config(AdapterKind::vga));
  testing_support::set_video_mode(0x12);
  pc::poke({0xA000, 0}, 0x81);
  // Shows that the window works in mode 12h, so that the FFh read below can be put down to the
  // change of mode.
  EXPECT_EQ(pc::peek({0xA000, 0}), 0x81);
  testing_support::set_video_mode(0x03);
  EXPECT_EQ(pc::peek({0xA000, 0}), 0xFF) << "nothing decodes A000h in a text mode";
}

struct PixelCase {
  const char* name;
  AdapterKind kind;
  uint8_t mode;
  FarPtr byte;
  uint8_t value;
  int x, y;  // the lit pixel
};

// A linear mode has row y at y * 80: byte 479 * 80 + 79 with bit 0 is x = 79 * 8 + 7 = 639, y =
// 479. Mode 6 keeps even rows at 0 and odd rows at 2000h, so row 199 starts at 2000h + 99 * 80 =
// 3EF0h. BC00:2000 lies 6000h above B800:0000; the CGA's 16 KB repeat there, which makes it 2000h
// again, row 1.
const PixelCase PIXELS[] = {
    {"vga 12h first", AdapterKind::vga, 0x12, {0xA000, 0}, 0x80, 0, 0},
    {"vga 12h last", AdapterKind::vga, 0x12, {0xA000, 479 * 80 + 79}, 0x01, 639, 479},
    {"vga 11h", AdapterKind::vga, 0x11, {0xA000, 80 + 1}, 0x40, 9, 1},
    {"ega 10h last", AdapterKind::ega, 0x10, {0xA000, 349 * 80 + 79}, 0x01, 639, 349},
    {"ega 6 odd row", AdapterKind::ega, 0x06, {0xB800, 0x2000}, 0x80, 0, 1},
    {"cga 6 row 2", AdapterKind::cga, 0x06, {0xB800, 80}, 0x80, 0, 2},
    {"cga 6 row 199", AdapterKind::cga, 0x06, {0xB800, 0x3EF0 + 79}, 0x01, 639, 199},
    {"cga 6 mirror", AdapterKind::cga, 0x06, {0xBC00, 0x2000}, 0x80, 0, 1},
};

TEST(Adapters, AByteLightsEightPixelsLeftmostBitFirst) {
  for (const PixelCase& c : PIXELS) {
    SCOPED_TRACE(c.name);
    TestMachine tm(testing_support::test_config(c.kind));
    testing_support::set_video_mode(c.mode);
    pc::poke(c.byte, c.value);
    pc::Frame f = tm.m.adapter->render();
    int lit = 0;
    for (uint8_t p : f.pixels) lit += p;
    // The total matters as well as the position: a byte shown in a second place would make it 2.
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(f.at(c.x, c.y), 1);
  }
}

// Programs take a changing bit 7 for a Hercules card, so the others must keep it at 0. Mode 7 is
// set first because the EGA and VGA decode 3BAh in monochrome modes.
TEST(Adapters, MonochromeStatusNeverShowsBit7) {
  for (AdapterKind kind : {AdapterKind::mda, AdapterKind::ega, AdapterKind::vga}) {
    TestMachine tm(testing_support::test_config(kind));
    testing_support::set_video_mode(0x07);
    // Longer than one BIOS clock tick.
    EXPECT_FALSE(status_bit7_within(0x3BA, 60000));
  }
}

// Where the mouse driver draws for the mode byte: each row at the address the
// mode gives it. On a Hercules card a program stores mode 6 for the driver.
struct PointerCase {
  const char* name;
  AdapterKind kind;
  uint8_t mode;
  uint16_t width, height;
  uint32_t base, bank_size, row_bytes;
  int banks;
};

// clang-format off
const PointerCase POINTERS[] = {
    {"vga 12h",    AdapterKind::vga,      0x12, 640, 480, 0xA0000, 0,      80, 1},
    {"vga 6",      AdapterKind::vga,      0x06, 640, 200, 0xB8000, 0x2000, 80, 2},
    {"ega 10h",    AdapterKind::ega,      0x10, 640, 350, 0xA0000, 0,      80, 1},
    {"cga 6",      AdapterKind::cga,      0x06, 640, 200, 0xB8000, 0x2000, 80, 2},
    {"hercules 6", AdapterKind::hercules, 0x06, 720, 348, 0xB0000, 0x2000, 90, 4},
};
// clang-format on

TEST(Adapters, TheMouseDriverDrawsWhereTheModeLaysOutItsRows) {
  for (const PointerCase& c : POINTERS) {
    SCOPED_TRACE(c.name);
    TestMachine tm(testing_support::test_config(c.kind));
    // The BIOS refuses mode 6 on this card, as MODES has it, so just the mode byte is written. The
    // card stays in text mode, and the test therefore looks at memory and not at a rendered frame.
    if (c.kind == AdapterKind::hercules)
      pc::poke(pc::BIOS_VIDEO_MODE, c.mode);
    else
      testing_support::set_video_mode(c.mode);
    const uint32_t size = c.banks > 1 ? c.banks * c.bank_size : c.height * c.row_bytes;
    // The bit count below needs empty memory, and the Hercules card still holds its text screen of
    // 0720h words.
    pc::fill_block({static_cast<uint16_t>(c.base >> 4), 0}, 0, size);
    auto lit = [&](int x, int y) {
      uint32_t row = c.base + (y % c.banks) * c.bank_size + (y / c.banks) * c.row_bytes;
      return (tm.m.memory.read(row + x / 8) >> (7 - x % 8)) & 1;
    };
    pc::Regs r;
    r.ax = pc::mousefn::RESET;
    pc::int86(pc::INT_MOUSE, r);
    // The driver stops a move at the last pixel of the mode: on the Hercules row 5000,5000 becomes
    // 719,347.
    tm.m.mouse->move_to(5000, 5000);
    EXPECT_EQ(tm.m.mouse->x(), c.width - 1);
    EXPECT_EQ(tm.m.mouse->y(), c.height - 1);
    // 301 is 37 * 8 + 5, so the arrow does not start on a byte boundary and its rows have to be
    // shifted across bytes.
    tm.m.mouse->move_to(301, 101);
    r.ax = pc::mousefn::SHOW;
    pc::int86(pc::INT_MOUSE, r);
    // The arrow's fill: 43 pixels, among them these, on rows of every bank.
    int bits = 0;
    // Counts over the whole of the mode's memory, so a row drawn twice or at a wrong address
    // within it shows up in the total.
    for (uint32_t a = 0; a < size; ++a) bits += std::popcount(tm.m.memory.read(c.base + a));
    EXPECT_EQ(bits, 43);
    EXPECT_FALSE(lit(301, 101));
    for (auto [x, y] : {std::pair{302, 103}, {302, 110}, {306, 113}, {307, 114}})
      EXPECT_TRUE(lit(x, y)) << x << "," << y;
  }
}

}  // namespace
