// Saving the selected fragment as a GIF file, and giving back the picture's memory.
#pragma once
#include <cstdint>

void crop_finish(bool save_requested);
void crop_release();
// The writer's row source: the fragment's rows, top first.
uint16_t crop_row_source(const uint8_t** pixels);
// No save under way, as at program start.
void save_reset();
// A Ctrl-Break during the save: the partial file goes.
void crop_abandon_partial_file();
