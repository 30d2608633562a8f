// What the web front end hands to the page's script: the adapter's frame,
// the text screen's output, and each fragment saved.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/adapter.h"

namespace host::page {

// Graphics shown (with the frame's size) or gone back to text.
void graphics(bool shown, int width, int height);
void show_frame(const pc::Frame& frame);
// Terminal output of the PC's text screen, UTF-8 with the screen controls.
void show_text(std::string_view text);
void fragment_saved(const std::vector<uint8_t>& bytes);
// The selection's corners and size, or the pointer's place, for the line by
// the screen; empty when there is nothing to tell.
void show_numbers(std::string_view text);
// Milliseconds of the page's clock.
double now_ms();
// Returns to the browser until a timer of `ms` fires (Asyncify unwinds the
// program's stack and winds it back).
void sleep_ms(uint32_t ms);

}  // namespace host::page
