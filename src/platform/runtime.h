// Ending the program, the Ctrl-Break hook and small string help.
#pragma once
#include <cstdint>

namespace platform {

// The process exit statuses of the program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FATAL = 1;      // out of memory, unreadable image data
constexpr int EXIT_USAGE = 2;      // the command line
constexpr int EXIT_NO_MOUSE = 3;
constexpr int EXIT_UNPACK = 4;     // the reader refused the file
constexpr int EXIT_NOT_SAVED = 5;  // a fragment asked for and not saved
constexpr int EXIT_ABORTED = 6;    // Ctrl-Break

// DOS function 4Ch.
[[noreturn]] void program_exit(int status);

// Called when Ctrl-Break is detected: 0 ends the program at once with
// EXIT_ABORTED, anything else lets it go on where it was.
using BreakHandler = int (*)();
void ctrl_break_hook(BreakHandler handler);

// The module's state as at program start: no Ctrl-Break handler.
void platform_reset();

// Upper-cases the letters a to z in place.
void str_upper(char* text);

}  // namespace platform
