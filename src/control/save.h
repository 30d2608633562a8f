// Saving the selected fragment as a GIF file, and giving back the picture's memory.
#pragma once
#include <cstdint>

void crop_finish(bool save_requested);
void crop_release();
int16_t crop_pixel_source();
// No save under way, as at program start.
void save_reset();
// A Ctrl-Break during the save: the partial file goes.
void crop_abandon_partial_file();
