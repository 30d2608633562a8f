// The board's core: vectors, memory map, ports, console and Ctrl-Break.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Runs the emulated machine through the calls a program makes (interrupts, far memory, ports, the
// DOS and console routines) and compares what TestMachine captures as output and console text, or
// the state of the machine's parts. The tests build their own TestMachine, with a changed Config
// where a device has to be absent. Handlers are plain functions without a context argument, so
// what the hooked one needs lives in file globals, set once the machine exists and before the
// first call that uses them.
pc::Handler old_dos = nullptr;
int writes_seen = 0;

// A resident program: counts DOS writes, then chains to DOS.
void counting_dos(pc::Regs& r) {
  // Counted before the chain, while AH still holds the caller's function number; the DOS handler
  // may change the registers.
  if (r.ah() == pc::dosfn::WRITE) ++writes_seen;
  old_dos(r);
}

TEST(Machine, AHookedVectorChainsToTheOldHandler) {
  TestMachine tm;
  writes_seen = 0;
  // Read before the hook goes in. Afterwards the vector would give counting_dos itself, and the
  // chain would call itself without end.
  old_dos = pc::get_vector(pc::INT_DOS);
  pc::set_vector(pc::INT_DOS, counting_dos);
  platform::std_putchar('A');
  platform::std_putchar('B');
  EXPECT_EQ(writes_seen, 2);
  EXPECT_EQ(tm.output, "AB");
}

TEST(Machine, StandardOutputReachesAStreamAsUtf8) {
  struct Case {
    std::string pc;  // what the program writes, in code page 437
    std::string stream;
  };
  const Case cases[] = {
      {"Reading", "Reading"},
      {" \xB2\xB2\b\b\xDB", " ▓▓\b\b█"},     // a bar, its cells and backspaces
      {"\r\n\t\x01\x7F", "\r\n\t\x01\x7F"},  // controls are obeyed, not drawn
      {"\x80\xE1\xFE", "Çß■"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    TestMachine tm;
    // DOS ends the string at the $ and does not print it, so no case may contain one. The same
    // text then goes out character by character, which is why the stream must hold the expected
    // text twice.
    platform::dos_print_string((c.pc + "$").c_str());
    // The cast keeps codes from 80h up positive where char is signed: B2h goes out as 178, not as
    // -78.
    for (char ch : c.pc) platform::std_putchar(static_cast<uint8_t>(ch));
    EXPECT_EQ(tm.output, c.stream + c.stream);
  }
}

TEST(Machine, AnEmptyVectorLeavesTheRegistersAlone) {
  pc::Config c = testing_support::test_config();
  c.mouse = false;
  TestMachine tm(c);
  pc::Regs r;
  // Function 0 of int 33h is the driver's reset, which answers FFFFh in AX. An AX that stays 0 is
  // how a program learns that there is no mouse.
  r.ax = 0;
  pc::int86(pc::INT_MOUSE, r);
  EXPECT_EQ(r.ax, 0);
}

TEST(Machine, UndecodedMemoryReadsFFAndIgnoresWrites) {
  pc::Config c = testing_support::test_config();
  // With neither adapter nor expanded memory, nothing answers at A000h, B800h or D000h, the
  // segment of the EMS frame.
  c.adapter = pc::AdapterKind::none;
  c.ems_kb = 0;
  TestMachine tm(c);
  for (pc::FarPtr p : {pc::FarPtr{0xA000, 0}, pc::FarPtr{0xB800, 0}, pc::FarPtr{0xD000, 0}}) {
    pc::poke(p, 0x12);
    EXPECT_EQ(pc::peek(p), 0xFF);
  }
  EXPECT_EQ(pc::inp(0x3BA), 0xFF);
}

TEST(Machine, FarAddressesWrapAtOneMegabyte) {
  TestMachine tm;
  pc::poke(pc::FarPtr{0x0000, 0x0500}, 0x5A);
  // FFFFh * 16 + 0510h is 100500h. Without its bit 20 that is 00500h, the byte written above as
  // 0000:0500.
  EXPECT_EQ(pc::peek(pc::FarPtr{0xFFFF, 0x0510}), 0x5A);
}

TEST(Machine, TheConsoleShowsCodePage437AsUnicode) {
  TestMachine tm;
  platform::con_printf("\xDA\xC4\xBF \xB2\xDB");
  tm.m.console.flush();
  EXPECT_EQ(tm.console, "┌─┐ ▓█");
}

TEST(Machine, ClearToEndOfLineKeepsTheCursorWhereItIs) {
  TestMachine tm;
  platform::con_printf("\rabc");
  platform::con_clear_eol();
  platform::con_printf("d");
  tm.m.console.flush();
  // ESC [ K erases from the cursor to the end of the line and does not move it, so the d lands
  // straight after abc.
  EXPECT_EQ(tm.console, "\rabc\x1b[Kd");
}

TEST(Machine, PausesPassMachineTime) {
  TestMachine tm(testing_support::test_config());
  uint64_t before = tm.m.clock.now_us();
  platform::pause_ms(30);
  // 30 ms are 30000 us. The upper bound leaves less than 1 ms for what the calls themselves cost.
  EXPECT_GE(tm.m.clock.now_us() - before, 30000u);
  EXPECT_LT(tm.m.clock.now_us() - before, 31000u);
}

// The return value decides what a break does: 0 ends the program with ProgramExit, the 1 of
// ignore_handler lets it go on.
int abort_handler() {
  return 0;
}
int ignore_handler() {
  return 1;
}

TEST(Machine, CtrlBreakReachesTheInstalledHandlerAtTheNextServiceCall) {
  TestMachine tm;
  platform::ctrl_break_hook(ignore_handler);
  // This leaves the break pending; the handler runs inside the next service call.
  tm.m.input.ctrl_break();
  platform::std_putchar('a');  // ignored: the program goes on
  EXPECT_EQ(tm.output, "a");
  platform::ctrl_break_hook(abort_handler);
  tm.m.input.ctrl_break();
  try {
    // The break is taken before the character is written, so b never reaches the output.
    platform::std_putchar('b');
    FAIL() << "the break did not end the program";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, platform::EXIT_ABORTED);
  }
  EXPECT_EQ(tm.output, "a");
}

TEST(Machine, WhileInterruptsAreOffABreakWaits) {
  TestMachine tm;
  platform::ctrl_break_hook(abort_handler);
  pc::cli();
  tm.m.input.ctrl_break();
  platform::std_putchar('a');
  // Turning interrupts on does not deliver the break by itself. It stays pending until the next
  // service call, which throws before writing b.
  pc::sti();
  EXPECT_THROW(platform::std_putchar('b'), pc::ProgramExit);
  EXPECT_EQ(tm.output, "a");
}

TEST(Machine, TheKeyboardGivesExtendedKeysInTwoReads) {
  TestMachine tm;
  tm.m.keyboard.push(pc::keys::END);
  tm.m.keyboard.push(pc::key_for_char('a'));
  EXPECT_TRUE(platform::key_waiting());
  // End is 4F00h: a zero character byte is handed out first and the scan code 4Fh on the next
  // read. Between the two a key still counts as waiting. The letter a has a character byte and
  // takes one read.
  EXPECT_EQ(platform::dos_key_read(), 0);
  EXPECT_TRUE(platform::key_waiting());
  EXPECT_EQ(platform::dos_key_read(), 0x4F);
  EXPECT_EQ(platform::dos_key_read(), 'a');
  EXPECT_FALSE(platform::key_waiting());
}

// The front ends learn from the answers whether to hold back what follows a
// button change (terminal); what changed nothing must say so.
TEST(Machine, InputTellsWhatChangedAndWithoutAMouseReachesOnlyTheKeyboard) {
  {
    TestMachine tm;
    pc::Input& in = tm.m.input;
    uint64_t taken = in.taken();
    EXPECT_TRUE(in.set_button(pc::BUTTON_LEFT, true));
    EXPECT_FALSE(in.set_button(pc::BUTTON_LEFT, true));
    EXPECT_TRUE(in.set_button(pc::BUTTON_RIGHT, true));
    EXPECT_FALSE(in.set_button(0, true));  // a button the driver has no bit for
    EXPECT_EQ(in.held(), pc::BUTTON_LEFT | pc::BUTTON_RIGHT);
    EXPECT_TRUE(in.set_button(pc::BUTTON_LEFT, false));
    EXPECT_EQ(in.held(), pc::BUTTON_RIGHT);
    EXPECT_TRUE(in.hold(0));
    EXPECT_FALSE(in.hold(0));
    // Four changes count: left down, right down, left up, and the release of the right button by
    // hold(0), which sets the whole button state. The three calls answered with false add nothing.
    EXPECT_EQ(in.taken(), taken + 4);
    in.point_at(100, 50);
    // 100 - 150 would be -50 and stops at 0, while y moves freely from 50 to 60.
    in.point_by(-150, 10);  // the driver stops it at its range
    ASSERT_TRUE(in.pointer().has_value());
    EXPECT_EQ(in.pointer()->x, 0);
    EXPECT_EQ(in.pointer()->y, 60);
  }

  pc::Config c = testing_support::test_config();
  c.mouse = false;
  TestMachine no_mouse(c);
  pc::Input& keys_only = no_mouse.m.input;
  EXPECT_FALSE(keys_only.has_pointer());
  EXPECT_FALSE(keys_only.pointer().has_value());
  keys_only.point_at(10, 10);
  keys_only.point_by(1, 1);
  EXPECT_FALSE(keys_only.set_button(pc::BUTTON_LEFT, true));
  EXPECT_EQ(keys_only.held(), 0);
  // The pointer and button calls above were dropped and do not count as input; the key below does.
  EXPECT_EQ(keys_only.taken(), 0u);
  keys_only.key(pc::keys::ESC);
  EXPECT_EQ(keys_only.taken(), 1u);
  EXPECT_EQ(no_mouse.m.wait_key(), pc::keys::ESC);
}

// The arrows and Space point and click only while a graphics mode shows the
// picture; in text mode they are the program's keys, and the pointer stays.
TEST(Machine, ArrowsAndSpacePointOnlyInGraphicsMode) {
  TestMachine tm;
  pc::Input& in = tm.m.input;
  for (bool graphics : {false, true}) {
    SCOPED_TRACE(graphics ? "graphics" : "text");
    testing_support::set_video_mode(graphics ? 0x12 : 0x03);
    ASSERT_EQ(tm.m.adapter->graphics(), graphics);
    in.point_at(100, 50);
    for (pc::KeyCode k :
         {pc::keys::RIGHT, pc::keys::DOWN, pc::keys::LEFT, pc::keys::UP, pc::keys::SPACE}) {
      pc::KeyPointing did = in.typed(k, true);
      EXPECT_EQ(did == pc::KeyPointing::program_key, !graphics) << k;
      EXPECT_EQ(tm.m.keyboard.waiting(), !graphics) << k;
      // Taken out at once, so that waiting() in the next round speaks of that round's key alone.
      if (tm.m.keyboard.waiting()) {
        EXPECT_EQ(tm.m.keyboard.pop(), k);
      }
    }
    // Right, down, left and up by 8 come back to where they started.
    EXPECT_EQ(in.pointer()->x, 100);
    EXPECT_EQ(in.pointer()->y, 50);
    // Space presses the left button and nothing in the loop lets it go, so in graphics mode it is
    // still held here.
    EXPECT_EQ(in.held(), graphics ? pc::BUTTON_LEFT : 0);
    in.hold(0);
  }
}

// A key code has the scan code in its high byte and the character in its low byte. So a and A
// share scan code 1Eh and differ in 61h and 41h, while End and the function keys have character 0.
// An unknown name gives an empty result, not a code.
TEST(Machine, KeyNamesOfTheInputScript) {
  struct Case {
    const char* name;
    pc::KeyCode code;
  };
  // clang-format off
  const Case cases[] = {
      {"Esc",   0x011B},
      {"End",   0x4F00},
      {"F1",    0x3B00},
      {"F10",   0x4400},
      {"a",     0x1E61},
      {"A",     0x1E41},
      {"PgDn",  0x5100},
      {"Enter", 0x1C0D},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::key_for_name(c.name), c.code);
  }
  EXPECT_FALSE(pc::key_for_name("F11").has_value());
  EXPECT_FALSE(pc::key_for_name("Escape!").has_value());
}

}  // namespace
