/*
 * Formats status messages for the screen and draws a progress bar that remembers its last step
 * between calls.
 */
#include "control/status.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"

namespace {
constexpr int BAR_CELLS = 20;
constexpr uint8_t CELL_EMPTY = 178;  // dark shade
constexpr uint8_t CELL_FULL = 219;   // full block
constexpr uint8_t BACKSPACE = 8;
}  // namespace

int16_t progress_last = 0;

void status_print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::con_clear_eol();
  // Printed through "%s" so that a '%' in a file name is not taken as a format.
  platform::con_printf("%s", text);
}

void progress_begin() {
  platform::std_putchar(' ');
  for (int i = 0; i < BAR_CELLS; ++i) platform::std_putchar(CELL_EMPTY);
  for (int i = 0; i < BAR_CELLS; ++i) platform::std_putchar(BACKSPACE);
}

void progress_step(uint16_t index, uint16_t total) {
  if (total == 0) return;
  // With 200 rows, index 9 gives 0 and index 10 gives 1, which draws a cell.
  auto q = static_cast<int16_t>(uint32_t(index) * BAR_CELLS / total);
  if (q != progress_last) platform::std_putchar(CELL_FULL);
  progress_last = q;
}
