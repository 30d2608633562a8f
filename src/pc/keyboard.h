// The BIOS keyboard buffer: keys as (scan code, character) pairs.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace pc {

// A key as the BIOS stores it: scan code in the high byte, character low.
using KeyCode = uint16_t;

namespace keys {
constexpr KeyCode ESC = 0x011B;
constexpr KeyCode ENTER = 0x1C0D;
constexpr KeyCode SPACE = 0x3920;
constexpr KeyCode HOME = 0x4700;
constexpr KeyCode UP = 0x4800;
constexpr KeyCode PGUP = 0x4900;
constexpr KeyCode LEFT = 0x4B00;
constexpr KeyCode RIGHT = 0x4D00;
constexpr KeyCode END = 0x4F00;
constexpr KeyCode DOWN = 0x5000;
constexpr KeyCode PGDN = 0x5100;
constexpr KeyCode F1 = 0x3B00;  // F1..F10 follow one scan code apart
constexpr KeyCode BACKSPACE = 0x0E08;
constexpr KeyCode TAB = 0x0F09;
constexpr KeyCode INSERT = 0x5200;
constexpr KeyCode DELETE = 0x5300;
}  // namespace keys

// The key for a printable ASCII character, with its US-layout scan code.
KeyCode key_for_char(char c);
// Esc, End, Enter, Home, PgUp, PgDn, Up, Down, Left, Right, F1..F10 or one
// character; nullopt for anything else.
std::optional<KeyCode> key_for_name(std::string_view name);

class Keyboard {
 public:
  static constexpr size_t CAPACITY = 15;  // the BIOS buffer's size
  void push(KeyCode k);
  bool waiting() const { return !buffer_.empty(); }
  KeyCode peek() const { return buffer_.front(); }
  KeyCode pop();
  // Keys that have come in since boot.
  uint64_t pushed() const { return pushed_; }

 private:
  std::deque<KeyCode> buffer_;
  uint64_t pushed_ = 0;
};

}  // namespace pc
