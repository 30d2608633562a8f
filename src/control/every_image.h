// /ALL: every image of the file cut with the first image's rectangle and
// saved as one animation, written image by image as the reader goes.
#pragma once
#include <cstdint>

#include "gifread/gifread.h"

extern bool every_image;  // /ALL was given

// End on the first image with a fragment to save: the image stays in the
// store until the file shows whether another follows. A file of one image
// is then saved as a still, as without /ALL.
void every_image_hold();
// Another image begins (the reader's extension handler, before its store):
// the held first image goes into the file first.
void every_image_next(const GifGraphicControl* control);
// True once the animation file is being written.
bool every_image_writing();
// The image just read: its part goes into the file and its store is freed.
void every_image_add();
// The reader's loop handler.
void every_image_take_loop(const uint8_t* identifier, uint16_t loop_count);
// The reader has returned with `result`: the still, or the animation's end.
void every_image_finish(int16_t result);
// The reader's error handler under /ALL: no file is left, the image is named.
[[noreturn]] void every_image_read_error(const char* message);
// A Ctrl-Break: the partial file goes.
void every_image_abandon();
void every_image_reset();
