// The console and keyboard services of the run time.
#pragma once
#include <cstdint>

namespace platform {

// Formatted print straight to the screen, at the cursor (BIOS teletype).
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The whole text screen blank, cursor at the top-left corner.
void con_clear_screen();
// Blanks from the cursor to the end of its line; the cursor stays.
void con_clear_eol();
// One character to standard output (DOS handle 1), unbuffered.
void std_putchar(uint8_t c);
// DOS function 09h: the text up to '$', to standard output.
void dos_print_string(const char* text);
// True when a key is waiting; the key stays waiting.
bool key_waiting();
// DOS function 07h: one byte without echo; 0 announces a second byte.
uint8_t dos_key_read();
// Waits the given number of milliseconds.
void pause_ms(uint16_t ms);

}  // namespace platform
