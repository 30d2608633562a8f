// The terminal display on a pseudo-terminal, in a child process with a
// machine of its own: what it draws, and what the terminal's reports and
// keys do to the mouse driver and the keyboard.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/terminal/terminal.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "support/test_machine.h"
#include "terminal/graphics_terminal.h"
#include "terminal/pty_session.h"

namespace {

using terminal_test::PtySession;

constexpr int COLUMNS = 160;  // a 640 x 480 picture at 2 x 2 pixels a dot
constexpr int ROWS = 60;
constexpr uint16_t VIDEO_SEGMENT = 0xA000;
constexpr uint16_t ROW_BYTES = 80;

// A known picture: the top-left 64 x 32 pixels lit, and pixels 128 and 129
// of every row.
void draw_known_picture() {
  for (uint16_t y = 0; y < 480; ++y) {
    if (y < 32) pc::fill_block({VIDEO_SEGMENT, uint16_t(y * ROW_BYTES)}, 0xFF, 8);
    pc::poke({VIDEO_SEGMENT, uint16_t(y * ROW_BYTES + 16)}, 0xC0);
  }
  pc::note_video_write();
}

// The child: a VGA in mode 12h shown on the terminal; it reports "ready",
// then every change of the pointer ("mouse X Y BUTTONS"), every key
// ("key CODE") and Ctrl-Break ("break"), until the key q; at the end
// whether the terminal's modes are back ("modes kept").
int display_child(int report, host::GraphicsKind graphics) {
  termios before{}, after{};
  ::tcgetattr(STDIN_FILENO, &before);
  {
    testing_support::TestMachine tm;
    std::string error;
    std::unique_ptr<pc::Frontend> display = host::open_terminal(graphics, &error);
    if (!display) {
      ::dprintf(report, "error %s\n", error.c_str());
      return 1;
    }
    tm.m.add_frontend(display.get());
    pc::Regs r;
    r.ax = pc::MODE_VGA_GRAPHICS;  // AH=00h set mode
    pc::int86(pc::INT_VIDEO, r);
    r.ax = pc::mousefn::RESET;
    pc::int86(pc::INT_MOUSE, r);
    draw_known_picture();
    tm.m.poll_input();
    int x = tm.m.mouse->x(), y = tm.m.mouse->y(), buttons = tm.m.mouse->buttons();
    ::dprintf(report, "mouse %d %d %d\nready\n", x, y, buttons);
    for (bool done = false; !done;) {
      tm.m.poll_input();
      pc::Mouse& mouse = *tm.m.mouse;
      if (mouse.x() != x || mouse.y() != y || mouse.buttons() != buttons) {
        x = mouse.x();
        y = mouse.y();
        buttons = mouse.buttons();
        ::dprintf(report, "mouse %d %d %d\n", x, y, buttons);
      }
      while (tm.m.keyboard.waiting()) {
        pc::KeyCode k = tm.m.keyboard.pop();
        ::dprintf(report, "key %04X\n", k);
        done = done || k == pc::key_for_char('q');
      }
      if (tm.m.break_pending.exchange(false)) ::dprintf(report, "break\n");
      ::usleep(1000);
    }
    tm.m.remove_frontend(display.get());
  }
  ::tcgetattr(STDIN_FILENO, &after);
  bool kept = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
              std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
  ::dprintf(report, "modes %s\n", kept ? "kept" : "changed");
  return 0;
}

struct Display : ::testing::Test {
  PtySession pty{COLUMNS, ROWS,
                 [](int report) { return display_child(report, host::GraphicsKind::braille); }};
  void SetUp() override { ASSERT_TRUE(pty.wait_for_report("ready")) << pty.output; }
  // Quits the child; the terminal must be as it was.
  void quit() {
    pty.send("q");
    EXPECT_EQ(pty.finish(), 0);
    EXPECT_TRUE(pty.reported("modes kept"));
  }
};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(Display, DrawsTheFrameInBrailleOnTheAlternateScreen) {
  const std::string top = repeat("⣿", 16) + repeat(" ", 16) + "⡇" + repeat(" ", 127);
  const std::string below = repeat(" ", 32) + "⡇" + repeat(" ", 127);
  ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row(ROWS - 1) == below; }))
      << pty.screen.row(ROWS - 1);
  EXPECT_TRUE(pty.screen.alternate());
  for (int mode : {1000, 1002, 1003, 1006}) EXPECT_TRUE(pty.screen.mode(mode)) << mode;
  for (int r = 0; r < 4; ++r) EXPECT_EQ(pty.screen.row(r), top) << "row " << r;
  for (int r = 4; r < ROWS; ++r) EXPECT_EQ(pty.screen.row(r), below) << "row " << r;
  quit();
  EXPECT_FALSE(pty.screen.alternate());
  for (int mode : {1000, 1002, 1003, 1006, 1016}) EXPECT_FALSE(pty.screen.mode(mode)) << mode;
  EXPECT_TRUE(pty.screen.mode(25));  // the cursor shown again
}

TEST_F(Display, MouseReportsReachTheDriverOneChangeAtATime) {
  // Cell (c, r) from 1 is pixel (4c - 2, 8r - 4) at this size. All sent at
  // once: the program must still see the press before the drag, the drag
  // before the release.
  pty.send("\x1b[<35;11;6M\x1b[<0;41;31M\x1b[<32;51;31M\x1b[<32;52;32M\x1b[<0;52;32m");
  ASSERT_TRUE(pty.wait_for_report("mouse 206 252 0"));
  std::vector<std::string> moves;
  for (const std::string& line : pty.reports)
    if (line.rfind("mouse", 0) == 0) moves.push_back(line);
  EXPECT_EQ(moves, (std::vector<std::string>{"mouse 320 240 0", "mouse 42 44 0", "mouse 162 244 1",
                                             "mouse 206 252 1", "mouse 206 252 0"}));
  quit();
}

TEST_F(Display, PixelReportsAreUsedWhereTheTerminalHasThem) {
  // The display asks whether SGR-pixel reports are known and how large a
  // cell is; with both answers it turns them on.
  ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("\x1b[?1016$p") != std::string::npos; }));
  EXPECT_FALSE(pty.screen.mode(1016));
  pty.send("\x1b[6;16;8t\x1b[?1016;2$y");
  ASSERT_TRUE(pty.wait_for([&] { return pty.screen.mode(1016); }));
  // Cells of 8 x 16 pixels keep dots square: terminal pixel p from 1 is
  // frame pixel (p - 1) / 2 across and down.
  pty.send("\x1b[<35;321;193M");
  ASSERT_TRUE(pty.wait_for_report("mouse 160 96 0"));
  pty.send("\x1b[<35;2;3M");
  ASSERT_TRUE(pty.wait_for_report("mouse 0 1 0"));
  quit();
}

TEST_F(Display, ArrowsMoveThePointerAndSpacePressesTheButton) {
  pty.send("\x1b[C\x1b[C\x1b[B");
  ASSERT_TRUE(pty.wait_for_report("mouse 322 241 0"));
  pty.send(" ");
  ASSERT_TRUE(pty.wait_for_report("mouse 322 241 1"));
  pty.send("\x1b[1;2D\x1b[1;2A");  // with Shift: eight pixels
  ASSERT_TRUE(pty.wait_for_report("mouse 314 233 1"));
  pty.send(" ");
  ASSERT_TRUE(pty.wait_for_report("mouse 314 233 0"));
  quit();
}

TEST_F(Display, ALoneEscIsEscAndASequenceIsNot) {
  // A sequence split by a pause is the parser's case, on explicit times
  // (TerminalParser.ALoneEscWaitsForSilence): a real pause would race a
  // loaded machine.
  pty.send("\x1b[F");
  ASSERT_TRUE(pty.wait_for_report("key 4F00"));
  pty.send("\x1b[4~");
  pty.send("\x1b");  // and now a lone one
  ASSERT_TRUE(pty.wait_for_report("key 011B"));
  int ends = 0, escs = 0;
  for (const std::string& line : pty.reports) {
    ends += line == "key 4F00";
    escs += line == "key 011B";
  }
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(escs, 1);
  quit();
}

TEST_F(Display, CtrlCIsCtrlBreakAndOtherKeysArePcKeys) {
  pty.send("\x03");
  ASSERT_TRUE(pty.wait_for_report("break"));
  pty.send("A\r\x1b[5~");
  ASSERT_TRUE(pty.wait_for_report("key 4900"));
  EXPECT_TRUE(pty.reported("key 1E41"));
  EXPECT_TRUE(pty.reported("key 1C0D"));
  quit();
}

TEST_F(Display, AResizedTerminalIsRedrawn) {
  // 80 x 30 cells: 160 x 120 dots, 4 x 4 pixels a dot, no margin; the
  // two-pixel line is a line on black in its dots' boxes: all lit.
  const std::string top = repeat("⣿", 8) + repeat(" ", 8) + "⡇" + repeat(" ", 63);
  pty.wait_for([&] { return pty.screen.row(ROWS - 1).find("⡇") != std::string::npos; });
  pty.resize(80, 30);
  ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row(0) == top && pty.screen.row(1) == top; }))
      << pty.screen.row(0);
  // Cell (c, r) from 1 is now pixel (8c - 4, 16r - 8).
  pty.send("\x1b[<35;11;6M");
  ASSERT_TRUE(pty.wait_for_report("mouse 84 88 0"));
  quit();
}

// Where `sequence` is in `out` as it is, not doubled inside a tmux passthrough.
bool bare(const std::string& out, const std::string& sequence) {
  for (size_t at = 0; (at = out.find(sequence, at)) != std::string::npos; ++at)
    if (at == 0 || out[at - 1] != '\x1b') return true;
  return false;
}

// What the display draws with, by what the terminal answers (nothing at
// all, in time or never; tmux without passthrough answers for itself, with
// no 4 and no kitty reply), or by the setting. Inside tmux nothing of the
// kitty protocol reaches the pane bare: tmux would take it for a title.
TEST(DisplayGraphics, TheTerminalsAnswersChooseTheDrawing) {
  using terminal_test::graphics_answers;
  using terminal_test::Protocol;
  const std::string sixel = "\x1bP9", kitty = "\x1b_Ga=T", braille = "\xe2\xa3\xbf";  // ⣿
  const std::string through_tmux = "\x1bPtmux;";
  // clang-format off
  struct Case {
    host::GraphicsKind setting;
    bool tmux;
    std::string answer;
    std::string drawn;   // what the picture's first drawing holds
    bool passed_through; // inside a tmux passthrough, ESCs doubled
  } cases[] = {
      {host::GraphicsKind::automatic, false, graphics_answers(Protocol::sixel, 200, 62, 8, 16), sixel,   false},
      {host::GraphicsKind::automatic, false, graphics_answers(Protocol::kitty, 200, 62, 8, 16), kitty,   false},
      {host::GraphicsKind::automatic, false, "\x1b[?1;2c",                                     braille, false},
      {host::GraphicsKind::automatic, false, "",                                                braille, false},
      {host::GraphicsKind::kitty,     false, "\x1b[?1;2c",                                     kitty,   false},
      {host::GraphicsKind::sixel,     false, "",                                                sixel,   false},
      // tmux answers for itself; one that draws SIXEL is given it.
      {host::GraphicsKind::automatic, true,  "\x1b[?1;2c",                                     braille, false},
      {host::GraphicsKind::automatic, true,  graphics_answers(Protocol::sixel, 200, 62, 8, 16), sixel,   false},
      {host::GraphicsKind::kitty,     true,  "\x1b[?1;2c",                                     kitty,   true},
      {host::GraphicsKind::sixel,     true,  "\x1b[?1;2c",                                     sixel,   true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn + (c.tmux ? " in tmux" : ""));
    PtySession pty(200, 62, [&](int report) {
      if (c.tmux)
        ::setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
      else
        ::unsetenv("TMUX");
      return display_child(report, c.setting);
    });
    ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("\x1b[c") != std::string::npos; }));
    pty.send(c.answer);
    ASSERT_TRUE(pty.wait_for_report("ready")) << pty.output;
    ASSERT_TRUE(pty.wait_for([&] {
      size_t at = pty.output.find("\x1b[2J");
      return at != std::string::npos && pty.output.find(c.drawn, at) != std::string::npos;
    })) << pty.output.substr(0, 300);
    const std::string& other = c.drawn == sixel ? kitty : sixel;
    EXPECT_EQ(pty.output.find(other), std::string::npos);
    EXPECT_EQ(bare(pty.output, c.drawn), !c.passed_through);
    if (c.passed_through) {
      size_t start = pty.output.find(through_tmux + "\x1b" + c.drawn.substr(0, 1));
      EXPECT_NE(start, std::string::npos);
    }
    if (c.tmux) {
      EXPECT_FALSE(bare(pty.output, "\x1b_G")) << "a kitty command bare in tmux's pane";
      if (c.setting == host::GraphicsKind::automatic) {
        EXPECT_NE(pty.output.find(through_tmux + "\x1b\x1b_Gi=31"), std::string::npos)
            << "the kitty query through tmux";
      }
    }
    pty.send("q");
    EXPECT_EQ(pty.finish(), 0);
    EXPECT_TRUE(pty.reported("modes kept"));
    // The images go at the end, through tmux as they came.
    if (c.tmux) {
      EXPECT_FALSE(bare(pty.output, "\x1b_G")) << "a kitty command bare at the end";
    }
    if (c.tmux && c.drawn == kitty) {
      EXPECT_NE(pty.output.find(through_tmux + "\x1b\x1b_Ga=d,d=A,q=2\x1b\x1b\\\x1b\\",
                                pty.output.rfind("\x1b\x1b_Ga=T")),
                std::string::npos);
    }
  }
}

TEST(DisplayGraphics, AnAnswerAfterTheTimeOutStillCounts) {
  PtySession pty(200, 62,
                 [](int report) { return display_child(report, host::GraphicsKind::automatic); });
  ASSERT_TRUE(pty.wait_for_report("ready"));
  ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("\xe2\xa3\xbf") != std::string::npos; }));
  EXPECT_EQ(pty.output.find("\x1b_Ga=T"), std::string::npos);
  pty.send(terminal_test::graphics_answers(terminal_test::Protocol::kitty, 200, 62, 8, 16));
  ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("\x1b_Ga=T") != std::string::npos; }));
  pty.send("q");
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_NE(pty.output.find("\x1b_Ga=d,d=A", pty.output.rfind("\x1b_Ga=T")), std::string::npos);
}

TEST(DisplayGraphics, ReportsOnThePictureGoToItsPixels) {
  // 200 x 62 cells of 8 x 16: the VGA's 640 x 480 twice over from cell 20 across.
  PtySession pty(200, 62,
                 [](int report) { return display_child(report, host::GraphicsKind::automatic); });
  ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("\x1b[c") != std::string::npos; }));
  pty.send(terminal_test::graphics_answers(terminal_test::Protocol::sixel, 200, 62, 8, 16));
  ASSERT_TRUE(pty.wait_for_report("ready"));
  // Cell (71, 11) from 1 has its middle 404 and 168 pixels into the picture.
  pty.send("\x1b[<35;71;11M");
  ASSERT_TRUE(pty.wait_for_report("mouse 202 84 0"));
  pty.send("\x1b[?1016;1$y");
  ASSERT_TRUE(pty.wait_for([&] { return pty.screen.mode(1016); }));
  pty.send("\x1b[<35;361;101M\x1b[<0;362;102M");
  ASSERT_TRUE(pty.wait_for_report("mouse 100 50 1"));
  pty.send("q");
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_TRUE(pty.reported("modes kept"));
}

}  // namespace
