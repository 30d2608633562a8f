/*
 * Makes BIOS key codes from characters or key names and queues them, first in, first out. The
 * lookups are plain table searches that know nothing of the queue; whoever gets a code from them
 * hands it to push(). Readers ask waiting() before they peek() or pop().
 */
#include "pc/keyboard.h"

#include <cctype>
#include <cstring>
#include <string>

namespace pc {

namespace {
// Scan codes of the US layout, indexed by the unshifted character.
struct CharScan {
  char lower, upper;
  uint8_t scan;
};
constexpr CharScan CHAR_SCANS[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39}};

struct NamedKey {
  const char* name;
  KeyCode code;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"esc", keys::ESC},   {"end", keys::END},     {"enter", keys::ENTER}, {"home", keys::HOME},
    {"pgup", keys::PGUP}, {"pgdn", keys::PGDN},   {"up", keys::UP},       {"down", keys::DOWN},
    {"left", keys::LEFT}, {"right", keys::RIGHT}, {"space", keys::SPACE}};

// Only `a` is folded, so `b` must be in small letters. The cast matters because tolower() is
// undefined for negative char values.
bool iequals(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}
}  // namespace

// 'a' and 'A' share scan code 0x1E and give 0x1E61 and 0x1E41. A character outside the table gets
// scan code 0.
KeyCode key_for_char(char c) {
  for (const CharScan& cs : CHAR_SCANS)
    if (cs.lower == c || cs.upper == c)
      return static_cast<KeyCode>((cs.scan << 8) | static_cast<uint8_t>(c));
  return static_cast<uint8_t>(c);
}

std::optional<KeyCode> key_for_name(std::string_view name) {
  if (name.size() == 1) return key_for_char(name[0]);
  for (const NamedKey& k : NAMED_KEYS)
    if (iequals(name, k.name)) return k.code;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    std::string digits(name.substr(1));
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
      int n = std::stoi(digits);
      // F10 gives n = 10, so 0x3B00 + (9 << 8) = 0x4400.
      if (n >= 1 && n <= 10) return static_cast<KeyCode>(keys::F1 + ((n - 1) << 8));
    }
  }
  return std::nullopt;
}

void Keyboard::push(KeyCode k) {
  if (buffer_.size() < CAPACITY) buffer_.push_back(k);  // a full buffer beeps and drops
  // Dropped keys count too, so a poll that met a full buffer still sees new input.
  ++pushed_;
}

// The buffer must not be empty: front() of an empty deque is undefined.
KeyCode Keyboard::pop() {
  KeyCode k = buffer_.front();
  buffer_.pop_front();
  return k;
}

}  // namespace pc
