#include "host/terminal/terminal_input.h"

#include <charconv>

namespace host {

namespace {
constexpr char ESC = 0x1B;
constexpr char CTRL_C = 0x03;
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char BS = 0x08;
constexpr char TAB = 0x09;
constexpr char DEL = 0x7F;
constexpr char CTRL_Z = 0x1A;
constexpr size_t X10_MOUSE_LENGTH = 6;  // ESC [ M button column row
constexpr int X10_OFFSET = 32;
constexpr size_t SEQUENCE_MAX = 64;  // longer is noise, dropped

// Mouse report button bits.
constexpr int MOUSE_BUTTON_BITS = 0x03;
constexpr int MOUSE_SHIFT = 0x04;
constexpr int MOUSE_MOTION = 0x20;
constexpr int MOUSE_WHEEL = 0x40;

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
constexpr int MODIFIER_SHIFT = 1;

// DECRPM: CSI ? mode ; state $ y. Window reports: CSI 6 ; height ; width t
// for a cell, CSI 4 ; height ; width t for the text area. Primary device
// attributes: CSI ? class ; features c, feature 4 being SIXEL.
constexpr int REPORT_CELL_SIZE = 6;
constexpr int REPORT_TEXT_AREA = 4;
constexpr int FEATURE_SIXEL = 4;
// An application program command (ESC _ ... ESC \): kitty answers with one.
constexpr char APC = '_';
constexpr char ST_FINAL = '\\';
constexpr char BEL = 0x07;
constexpr size_t APC_MAX = 512;

// CSI number ~
struct TildeKey {
  int number;
  pc::KeyCode code;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, pc::keys::HOME},         {2, pc::keys::INSERT},       {3, pc::keys::DELETE},
    {4, pc::keys::END},          {5, pc::keys::PGUP},         {6, pc::keys::PGDN},
    {7, pc::keys::HOME},         {8, pc::keys::END},          {11, pc::keys::F1},
    {12, pc::keys::F1 + 0x0100}, {13, pc::keys::F1 + 0x0200}, {14, pc::keys::F1 + 0x0300},
    {15, pc::keys::F1 + 0x0400}, {17, pc::keys::F1 + 0x0500}, {18, pc::keys::F1 + 0x0600},
    {19, pc::keys::F1 + 0x0700}, {20, pc::keys::F1 + 0x0800}, {21, pc::keys::F1 + 0x0900}};

// The final letter of CSI or SS3 keys: arrows, Home, End, F1-F4; rxvt sends
// Shift with the arrows as lower case.
struct LetterKey {
  char letter;
  pc::KeyCode code;
  bool shift;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', pc::keys::UP, false},          {'B', pc::keys::DOWN, false},
    {'C', pc::keys::RIGHT, false},       {'D', pc::keys::LEFT, false},
    {'H', pc::keys::HOME, false},        {'F', pc::keys::END, false},
    {'P', pc::keys::F1, false},          {'Q', pc::keys::F1 + 0x0100, false},
    {'R', pc::keys::F1 + 0x0200, false}, {'S', pc::keys::F1 + 0x0300, false},
    {'M', pc::keys::ENTER, false},       {'a', pc::keys::UP, true},
    {'b', pc::keys::DOWN, true},         {'c', pc::keys::RIGHT, true},
    {'d', pc::keys::LEFT, true}};

TerminalEvent key_event(pc::KeyCode code, bool shift = false) {
  TerminalEvent e;
  e.kind = TerminalEvent::key;
  e.code = code;
  e.shift = shift;
  return e;
}

bool letter_key(char letter, bool shift, std::vector<TerminalEvent>* out) {
  for (const LetterKey& k : LETTER_KEYS)
    if (k.letter == letter) {
      out->push_back(key_event(k.code, shift || k.shift));
      return true;
    }
  return false;
}

// A byte that is a key by itself.
void plain_key(char b, std::vector<TerminalEvent>* out) {
  if (b == CTRL_C) {
    out->push_back(TerminalEvent{TerminalEvent::ctrl_break});
  } else if (b == CR || b == LF) {
    out->push_back(key_event(pc::keys::ENTER));
  } else if (b == BS || b == DEL) {
    out->push_back(key_event(pc::keys::BACKSPACE));
  } else if (b == TAB) {
    out->push_back(key_event(pc::keys::TAB));
  } else if (b >= 0x20 && b < DEL) {
    out->push_back(key_event(pc::key_for_char(b)));
  } else if (b >= 0x01 && b <= CTRL_Z) {
    // Ctrl with a letter: the letter's scan code, the control character.
    pc::KeyCode letter = pc::key_for_char(static_cast<char>('a' + b - 1));
    out->push_back(key_event(static_cast<pc::KeyCode>((letter & 0xFF00) | uint8_t(b))));
  }
  // Anything else (NUL, the other controls, UTF-8 beyond ASCII) has no PC key.
}

std::vector<int> numbers(std::string_view params) {
  std::vector<int> v;
  while (true) {
    size_t end = params.find_first_of(";:");
    std::string_view part = params.substr(0, end);
    int n = 0;
    std::from_chars(part.data(), part.data() + part.size(), n);
    v.push_back(n);
    if (end == std::string_view::npos) break;
    params.remove_prefix(end + 1);
  }
  return v;
}

TerminalEvent mouse_event(int bits, int x, int y, bool released) {
  TerminalEvent e;
  e.kind = TerminalEvent::mouse;
  e.button = bits & MOUSE_BUTTON_BITS;
  e.shift = bits & MOUSE_SHIFT;
  e.x = x;
  e.y = y;
  if (bits & MOUSE_MOTION)
    e.action = TerminalEvent::motion;
  else if (released || e.button == MOUSE_NONE)  // X10 tells a release by button 3
    e.action = TerminalEvent::release;
  else
    e.action = TerminalEvent::press;
  return e;
}

// CSI: prefix ('<', '?' or 0), parameters, intermediate ('$' or 0), final.
void csi(char prefix, std::string_view params, char intermediate, char final,
         std::vector<TerminalEvent>* out) {
  std::vector<int> p = numbers(params);
  if (prefix == '<' && (final == 'M' || final == 'm')) {
    if (p.size() < 3 || (p[0] & MOUSE_WHEEL)) return;
    out->push_back(mouse_event(p[0], p[1], p[2], final == 'm'));
    return;
  }
  if (prefix == '?' && intermediate == '$' && final == 'y') {
    if (p.size() < 2) return;
    TerminalEvent e{TerminalEvent::mode_state};
    e.mode = p[0];
    e.state = p[1];
    out->push_back(e);
    return;
  }
  if (prefix == '?' && final == 'c') {
    TerminalEvent e{TerminalEvent::device_attributes};
    for (size_t i = 1; i < p.size(); ++i) e.sixel |= p[i] == FEATURE_SIXEL;
    out->push_back(e);
    return;
  }
  if (prefix || intermediate) return;
  if (final == 't') {
    if (p.size() < 3 || (p[0] != REPORT_CELL_SIZE && p[0] != REPORT_TEXT_AREA)) return;
    TerminalEvent e{p[0] == REPORT_CELL_SIZE ? TerminalEvent::cell_size : TerminalEvent::text_area};
    e.height = p[1];
    e.width = p[2];
    out->push_back(e);
    return;
  }
  if (final == '~') {
    for (const TildeKey& k : TILDE_KEYS)
      if (k.number == p[0]) out->push_back(key_event(k.code));
    return;
  }
  bool shift = p.size() >= 2 && p[1] > 0 && ((p[1] - 1) & MODIFIER_SHIFT);
  letter_key(final, shift, out);
}
}  // namespace

void TerminalParser::feed(std::string_view bytes, uint64_t now_us,
                          std::vector<TerminalEvent>* out) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  esc_since_us_ = now_us;
  parse(out);
}

void TerminalParser::expire(uint64_t now_us, std::vector<TerminalEvent>* out) {
  if (pending_.size() == 1 && pending_[0] == ESC && now_us - esc_since_us_ >= ESC_TIMEOUT_US) {
    pending_.clear();
    out->push_back(key_event(pc::keys::ESC));
  }
}

void TerminalParser::parse(std::vector<TerminalEvent>* out) {
  size_t i = 0;
  while (i < pending_.size()) {
    if (pending_[i] != ESC) {
      plain_key(pending_[i++], out);
      continue;
    }
    // A lone Esc so far: the next bytes or the timeout decide.
    if (pending_.size() - i < 2) break;
    pending_.erase(0, i);
    i = parse_escape(out);
    if (i == 0) break;  // a sequence still coming
  }
  pending_.erase(0, i);
}

// The escape sequence at the start of pending_ (two bytes at least): the
// bytes it used, or 0 while it is incomplete.
size_t TerminalParser::parse_escape(std::vector<TerminalEvent>* out) {
  std::string_view s(pending_);
  char kind = s[1];
  if (kind == 'O') {  // SS3: one letter follows
    if (s.size() < 3) return 0;
    letter_key(s[2], false, out);
    return 3;
  }
  if (kind == APC) return parse_apc(out);
  if (kind != '[') {
    // Esc, then another key (Alt with a key, or Esc typed quickly before it).
    out->push_back(key_event(pc::keys::ESC));
    return 1;
  }
  if (s.size() < 3) return 0;
  if (s[2] == 'M') {  // X10 mouse: three bytes, each value + 32
    if (s.size() < X10_MOUSE_LENGTH) return 0;
    int bits = uint8_t(s[3]) - X10_OFFSET;
    out->push_back(
        mouse_event(bits, uint8_t(s[4]) - X10_OFFSET, uint8_t(s[5]) - X10_OFFSET, false));
    return X10_MOUSE_LENGTH;
  }
  if (s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (s.size() < 4) return 0;
    if (s[3] >= 'A' && s[3] <= 'E')
      out->push_back(key_event(static_cast<pc::KeyCode>(pc::keys::F1 + ((s[3] - 'A') << 8))));
    return 4;
  }
  size_t j = 2;
  char prefix = 0, intermediate = 0;
  if (s[j] == '<' || s[j] == '?' || s[j] == '>' || s[j] == '=') prefix = s[j++];
  size_t params_start = j;
  while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
  size_t params_end = j;
  while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) intermediate = s[j++];
  if (j == s.size()) return s.size() > SEQUENCE_MAX ? s.size() : 0;
  char final = s[j];
  if (final < 0x40 || final > 0x7E) return j;  // broken off: drop what came, go on from here
  csi(prefix, s.substr(params_start, params_end - params_start), intermediate, final, out);
  return j + 1;
}

// ESC _ G keys ; message ESC \ (or BEL): a kitty graphics reply. Other
// commands, and any too long to be a reply, are dropped.
size_t TerminalParser::parse_apc(std::vector<TerminalEvent>* out) {
  std::string_view s(pending_);
  size_t end = 2;
  while (end < s.size() && s[end] != BEL && s[end] != ESC) ++end;
  if (end == s.size()) return s.size() > APC_MAX ? s.size() : 0;
  size_t used = end + 1;
  if (s[end] == ESC) {
    if (end + 1 == s.size()) return 0;
    // Broken off by another sequence: that one is read next.
    if (s[end + 1] != ST_FINAL) return end;
    ++used;
  }
  std::string_view body = s.substr(2, end - 2);
  if (!body.empty() && body[0] == 'G') {
    TerminalEvent e{TerminalEvent::graphics_reply};
    size_t semi = body.find(';');
    e.ok = semi != std::string_view::npos && body.substr(semi + 1) == "OK";
    out->push_back(e);
  }
  return used;
}

}  // namespace host
