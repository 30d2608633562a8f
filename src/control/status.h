// The status line and its progress bars of 20 cells.
#pragma once
#include <cstdint>

// Clears the line from the cursor on, then prints the message straight to the
// screen. Every message begins with a carriage return and ends without a line
// end, so it replaces the one before.
void status_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Through standard output: a blank, 20 empty cells, the cursor back on the first.
void progress_begin();
// One filled cell each time index * 20 / total differs from the last quotient.
void progress_step(uint16_t index, uint16_t total);

extern int16_t progress_last;
