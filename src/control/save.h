// Saving the selected fragment as a GIF file, and giving back the picture's memory.
#pragma once
#include <cstdint>

#include "gifread/gifread.h"

void crop_finish(bool save_requested);
// Saves the selected fragment of the stored image as a still, then frees the store.
void crop_save_still();
void crop_release();
// Only a file the writer created may be deleted: a failed create or a
// refused request leaves an older file of that name alone.
bool writer_created_file(int16_t result);
// The reader's extension handler: what the coming image's Graphic Control
// Extension says, the transparent colour kept for its fragment.
void crop_take_graphic_control(const GifGraphicControl* control);
// The writer's row source: the fragment's rows, top first.
uint16_t crop_row_source(const uint8_t** pixels);
// No save under way, as at program start.
void save_reset();
// A Ctrl-Break during the save: the partial file goes.
void crop_abandon_partial_file();
