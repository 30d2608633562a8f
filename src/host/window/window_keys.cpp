// Keys of the host's keyboard as the PC's BIOS would have stored them.
#include "host/window/window_display.h"

namespace host {

namespace {
struct KeyMap {
  SDL_Keycode sym;
  pc::KeyCode code;
};

constexpr KeyMap NAMED_KEYS[] = {
    {SDLK_ESCAPE, pc::keys::ESC},     {SDLK_RETURN, pc::keys::ENTER},
    {SDLK_KP_ENTER, pc::keys::ENTER}, {SDLK_BACKSPACE, pc::keys::BACKSPACE},
    {SDLK_TAB, pc::keys::TAB},        {SDLK_HOME, pc::keys::HOME},
    {SDLK_END, pc::keys::END},        {SDLK_PAGEUP, pc::keys::PGUP},
    {SDLK_PAGEDOWN, pc::keys::PGDN},  {SDLK_UP, pc::keys::UP},
    {SDLK_DOWN, pc::keys::DOWN},      {SDLK_LEFT, pc::keys::LEFT},
    {SDLK_RIGHT, pc::keys::RIGHT},    {SDLK_INSERT, pc::keys::INSERT},
    {SDLK_DELETE, pc::keys::DELETE},
};

// The keypad's digits are cursor keys while Num Lock is off.
constexpr KeyMap KEYPAD_CURSOR_KEYS[] = {
    {SDLK_KP_7, pc::keys::HOME},        {SDLK_KP_8, pc::keys::UP},    {SDLK_KP_9, pc::keys::PGUP},
    {SDLK_KP_4, pc::keys::LEFT},        {SDLK_KP_6, pc::keys::RIGHT}, {SDLK_KP_1, pc::keys::END},
    {SDLK_KP_2, pc::keys::DOWN},        {SDLK_KP_3, pc::keys::PGDN},  {SDLK_KP_0, pc::keys::INSERT},
    {SDLK_KP_PERIOD, pc::keys::DELETE},
};

constexpr int FUNCTION_KEYS = 10;
constexpr unsigned SCAN_SHIFT = 8;
constexpr pc::KeyCode SCAN_CODE_MASK = 0xFF00;
// Ctrl with a letter gives the letter's control character, 01h for A.
constexpr uint8_t CONTROL_CHAR_MASK = 0x1F;

bool is_letter(SDL_Keycode sym) {
  return sym >= SDLK_a && sym <= SDLK_z;
}
}  // namespace

bool is_ctrl_break(const SDL_Keysym& key) {
  if (!(key.mod & KMOD_CTRL)) return false;
  return key.sym == SDLK_c || key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE ||
         key.sym == SDLK_CANCEL;
}

std::optional<pc::KeyCode> pc_key_for(const SDL_Keysym& key) {
  for (const KeyMap& k : NAMED_KEYS)
    if (k.sym == key.sym) return k.code;
  if (!(key.mod & KMOD_NUM))
    for (const KeyMap& k : KEYPAD_CURSOR_KEYS)
      if (k.sym == key.sym) return k.code;
  if (key.sym >= SDLK_F1 && key.sym < SDLK_F1 + FUNCTION_KEYS)
    return static_cast<pc::KeyCode>(pc::keys::F1 + ((key.sym - SDLK_F1) << SCAN_SHIFT));
  // Letters with Ctrl or Alt make no text; the BIOS still has codes for them.
  if (is_letter(key.sym) && (key.mod & (KMOD_CTRL | KMOD_ALT))) {
    pc::KeyCode plain = pc::key_for_char(static_cast<char>(key.sym));
    pc::KeyCode scan = plain & SCAN_CODE_MASK;
    if (key.mod & KMOD_ALT) return scan;
    return static_cast<pc::KeyCode>(scan | (plain & CONTROL_CHAR_MASK));
  }
  return std::nullopt;
}

}  // namespace host
