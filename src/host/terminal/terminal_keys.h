// Keys typed in the terminal that started Snipora, for runs shown in a
// window: whatever the adapter shows, and whether or not a window is open,
// Esc, End and the other keys reach the PC's keyboard, so nobody is
// stranded. The terminal's modes are given back on every way out.
#pragma once
#include <termios.h>

#include <memory>

#include "pc/frontend.h"

namespace host {

// nullptr when there is no terminal, or when Snipora runs in its background.
std::unique_ptr<pc::Frontend> open_terminal_keys();

// `saved` with keys read one at a time and unechoed. Ctrl+C still raises
// SIGINT, the machine's Ctrl-Break, so it works while the program is busy;
// Ctrl+Z is a key, since a DOS program cannot be suspended.
termios key_modes(const termios& saved);

}  // namespace host
