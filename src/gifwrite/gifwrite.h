// The GIF writer: one GIF file from a request record, the pixels pulled
// from a registered source. GIF87a, or GIF89a when the picture has a
// transparent colour.
#pragma once
#include <cstdint>

// Result codes of gif_write.
constexpr int16_t GIF_WRITE_OK = 0;
constexpr int16_t GIF_WRITE_CREATE = 1;   // the file cannot be created
constexpr int16_t GIF_WRITE_HEADER = 2;   // a write of the header failed
constexpr int16_t GIF_WRITE_DATA = 3;     // a write of the image data or the trailer failed
constexpr int16_t GIF_WRITE_CLOSE = 4;    // closing the file failed
constexpr int16_t GIF_WRITE_REQUEST = 5;  // refused before creating: bad depth, or no pixel at all

// The next pixel's colour index, or -1 when none remain.
using GifPixelSource = int16_t (*)();
// The next run of pixels (a row, as a rule): how many, with *pixels set to
// the first of them; 0 when none remain. A run stays readable until the
// next call. One call a row spares the writer a call a pixel.
using GifRowSource = uint16_t (*)(const uint8_t** pixels);

// What to write: the fragment's screen and image, its pixels and palette,
// the file's name; then the transparent colour, if any.
struct GifWriteRequest {
  uint16_t logical_width;
  uint16_t logical_height;
  uint16_t image_left;
  uint16_t image_top;
  uint16_t image_width;
  uint16_t image_height;
  uint16_t background;
  int16_t bits_per_pixel;
  uint32_t pixel_count;
  const uint8_t* palette;
  uint32_t reserved;
  const char* file_name;
  // Not 0: the file is GIF89a, with a Graphic Control Extension that makes
  // the low byte of transparent_index transparent, whether or not it is
  // inside the colour table.
  uint16_t transparent;
  uint16_t transparent_index;
};

// The module's state as at program start: no source, no file.
void gifwrite_reset();
// Until a source is registered, the slot holds one that gives no pixel.
// The writer holds one source at a time: each registration replaces the
// source of the other kind too.
void gif_set_pixel_source(GifPixelSource source);
void gif_set_row_source(GifRowSource source);
// Writes the file and closes it on every path that created it. A write that
// stores fewer bytes than asked (a full disk) fails like a refused one. The
// first pixel is taken before the file is created. A value at or above the
// LZW clear code keeps only its low code-size bits.
int16_t gif_write(const GifWriteRequest* request);

// An animation, written as it goes: the screen, then one frame at a time,
// then the end. GIF89a; every frame keeps the table, interlacing, code size
// and Graphic Control Extension its caller gives, the pixels come from the
// registered source as for gif_write.
struct GifScreenRequest {
  uint16_t width;
  uint16_t height;
  uint16_t background;
  int16_t table_bits;    // the global table's 2^bits entries; 0: none
  const uint8_t* table;  // 3 x 2^table_bits bytes
  const char* file_name;
};

struct GifFrameRequest {
  uint16_t left;
  uint16_t top;
  uint16_t width;
  uint16_t height;
  uint16_t interlaced;   // not 0: the rows come in the four passes' order
  int16_t table_bits;    // the frame's own table's 2^bits entries; 0: none
  const uint8_t* table;  // 3 x 2^table_bits bytes
  int16_t code_size;     // LZW minimum code size, 2 to 8: the pixels stay below 2^code_size
  // A Graphic Control Extension, when control is not 0.
  uint16_t control;
  uint16_t disposal;  // 0 to 7
  uint16_t user_input;
  uint16_t transparent;
  uint16_t delay;  // hundredths of a second
  uint16_t transparent_index;
};

// Creates the file and writes header, screen and global table: GIF_WRITE_OK,
// GIF_WRITE_CREATE or GIF_WRITE_HEADER (the file closed then).
int16_t gif_frames_begin(const GifScreenRequest* request);
// A looping application extension: its 11-byte identifier and loop count.
int16_t gif_frames_loop(const uint8_t* identifier, uint16_t loop_count);
// One frame: GIF_WRITE_OK, GIF_WRITE_DATA, or GIF_WRITE_REQUEST when the
// source gave no pixel.
int16_t gif_frames_add(const GifFrameRequest* request);
// The trailer and the close: GIF_WRITE_OK, GIF_WRITE_DATA or GIF_WRITE_CLOSE.
int16_t gif_frames_end();
// Closes a file given up; deleting it is the caller's.
void gif_frames_abandon();
