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
