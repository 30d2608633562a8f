// What the terminal sends, as events: keys with PC codes, mouse reports,
// Ctrl+C, answers; a lone Esc told from a sequence by a short silence.
#include <gtest/gtest.h>

#include "host/terminal/terminal_input.h"

namespace {

using host::TerminalEvent;

// A fresh parser for each call, with the time fixed at 0 and no call of expire: a lone Esc at the
// end of the bytes would still be waiting and give no event.
std::vector<TerminalEvent> parse(std::string_view bytes) {
  host::TerminalParser p;
  std::vector<TerminalEvent> out;
  p.feed(bytes, 0, &out);
  return out;
}

// Turns an event into text, so that a failed comparison shows readable events. Only the fields
// that belong to the event's kind are read.
std::string describe(const TerminalEvent& e) {
  char text[64];
  switch (e.kind) {
    case TerminalEvent::key:
      // Four hex digits hold the scan code and then the character: "a" is 1E61, scan code 1E and
      // ASCII 61. Keys without a character, such as End, have 00 there: 4F00.
      std::snprintf(text, sizeof text, "key %04X%s", e.code, e.shift ? " shift" : "");
      break;
    case TerminalEvent::mouse:
      // Whatever is neither press nor release is written as motion, with the button number the
      // parser gave.
      std::snprintf(text, sizeof text, "%s %d at %d,%d",
                    e.action == TerminalEvent::press     ? "press"
                    : e.action == TerminalEvent::release ? "release"
                                                         : "motion",
                    e.button, e.x, e.y);
      break;
    case TerminalEvent::ctrl_break:
      return "break";
    case TerminalEvent::cell_size:
      std::snprintf(text, sizeof text, "cell %dx%d", e.width, e.height);
      break;
    case TerminalEvent::text_area:
      std::snprintf(text, sizeof text, "area %dx%d", e.width, e.height);
      break;
    case TerminalEvent::mode_state:
      std::snprintf(text, sizeof text, "mode %d is %d", e.mode, e.state);
      break;
    case TerminalEvent::device_attributes:
      return e.sixel ? "attributes sixel" : "attributes";
    case TerminalEvent::graphics_reply:
      return e.ok ? "graphics ok" : "graphics refused";
  }
  return text;
}

// No events give an empty string, which is how the table states that bytes are swallowed.
std::string describe(const std::vector<TerminalEvent>& events) {
  std::string s;
  for (const TerminalEvent& e : events) s += (s.empty() ? "" : ", ") + describe(e);
  return s;
}

// In the mouse rows 32 added to the button means motion, so 35 is motion with 3, no button held; a
// final M is a press and m a release. The older form adds 32 to every value: a space is button 0
// and "!" is 1. In the arrow rows the modifier 2 is Shift.
TEST(TerminalParser, KeysAndReports) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"a", "key 1E61"},
      {"Z1 ", "key 2C5A, key 0231, key 3920"},
      {"\r", "key 1C0D"},
      {"\x7f", "key 0E08"},
      {"\t", "key 0F09"},
      {"\x03", "break"},
      {"\x01", "key 1E01"},  // Ctrl+A
      {"\x1b[F", "key 4F00"},
      {"\x1b[4~", "key 4F00"},
      {"\x1bOF", "key 4F00"},
      {"\x1b[1;5F", "key 4F00"},  // Ctrl+End is still End
      {"\x1b[H\x1b[1~\x1b[5~\x1b[6~", "key 4700, key 4700, key 4900, key 5100"},
      {"\x1b[A\x1bOB\x1b[C\x1b[D", "key 4800, key 5000, key 4D00, key 4B00"},
      {"\x1b[1;2A\x1b[1;2D", "key 4800 shift, key 4B00 shift"},
      {"\x1b[a", "key 4800 shift"},
      {"\x1bOP\x1b[15~\x1b[21~\x1b[[B", "key 3B00, key 3F00, key 4400, key 3C00"},
      {"\x1b[3~\x1b[2~", "key 5300, key 5200"},
      {"\x1b[<0;12;5M", "press 0 at 12,5"},
      {"\x1b[<0;300;100m", "release 0 at 300,100"},
      {"\x1b[<32;13;6M", "motion 0 at 13,6"},
      {"\x1b[<35;14;7M", "motion 3 at 14,7"},
      {"\x1b[<2;1;1M", "press 2 at 1,1"},
      {"\x1b[<64;1;1M\x1b[<65;1;1M", ""},                          // the wheel
      {"\x1b[M !!\x1b[M#!!", "press 0 at 1,1, release 3 at 1,1"},  // X10 form
      {"\x1b[6;16;8t", "cell 8x16"},
      {"\x1b[?1016;2$y", "mode 1016 is 2"},
      {"\x1b[4;480;640t", "area 640x480"},
      {"\x1b[?62;4;22c", "attributes sixel"},
      {"\x1b[?64;1;2;6;9;15;22c\x1b[?1;2c", "attributes, attributes"},
      {"\x1b_Gi=31;OK\x1b\\a", "graphics ok, key 1E61"},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x07", "graphics refused"},
      {"\x1b_Xsomething else\x1b\\", ""},
      {"\x1b_Gi=31\x1b[F", "key 4F00"},  // broken off: the next sequence stands
      {"\x1b[I\x1b[O\x1b[200~", ""},     // focus, paste marks: nothing for the PC
      {"\x1b\x1b[F", "key 011B, key 4F00"},
      {"\x1bx", "key 011B, key 2D78"},
      {"\xc3\xa9q", "key 1071"},  // no PC key beyond ASCII
  };
  // The bytes are C strings, so a row cannot hold a NUL: the parser would get only what stands
  // before it.
  for (const Case& c : cases) EXPECT_EQ(describe(parse(c.bytes)), c.events) << c.bytes;
}

TEST(TerminalParser, SequencesSplitAcrossReadsComeWhole) {
  host::TerminalParser p;
  std::vector<TerminalEvent> out;
  const std::string report = "\x1b[<0;120;40M\x1b[<0;121;40m";
  // One byte a call, 1000 microseconds apart, so every sequence is cut at every possible place.
  // The parser has to keep its unfinished bytes from call to call.
  for (size_t i = 0; i < report.size(); ++i) p.feed(report.substr(i, 1), i * 1000, &out);
  // Long after the last byte, at 24000 plus two timeouts, nothing may be left over to come out as
  // an Esc.
  p.expire(report.size() * 1000 + host::ESC_TIMEOUT_US * 2, &out);
  EXPECT_EQ(describe(out), "press 0 at 120,40, release 0 at 121,40");
}

// Times are passed in as microseconds, so no real clock is involved. One parser serves all three
// parts, and each must leave it with nothing pending for the next.
TEST(TerminalParser, ALoneEscWaitsForSilence) {
  host::TerminalParser p;
  std::vector<TerminalEvent> out;
  p.feed("\x1b", 1000000, &out);
  // Half the timeout is not yet silence: the Esc stays undecided and no event comes.
  p.expire(1000000 + host::ESC_TIMEOUT_US / 2, &out);
  EXPECT_EQ(describe(out), "");
  // The rest of a sequence within the timeout: End, no Esc.
  p.feed("[F", 1000000 + host::ESC_TIMEOUT_US / 2, &out);
  p.expire(1000000 + host::ESC_TIMEOUT_US * 3, &out);
  EXPECT_EQ(describe(out), "key 4F00");
  out.clear();
  p.feed("\x1b", 2000000, &out);
  // The limit itself counts: exactly one timeout after the byte, the Esc is a key.
  p.expire(2000000 + host::ESC_TIMEOUT_US, &out);
  EXPECT_EQ(describe(out), "key 011B");
  // An incomplete sequence is not taken for Esc however long it waits.
  out.clear();
  p.feed("\x1b[<0;1", 3000000, &out);
  // Six seconds on, the started mouse report is neither given out as keys nor dropped.
  p.expire(9000000, &out);
  EXPECT_EQ(describe(out), "");
  // The remaining bytes complete the report begun before expire, which shows that its first part
  // was kept.
  p.feed(";1M", 9000001, &out);
  EXPECT_EQ(describe(out), "press 0 at 1,1");
}

}  // namespace
