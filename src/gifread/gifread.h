// The GIF reader: walks one GIF file (87a or 89a, also behind a 128-byte
// prefix) and reports what it finds through seven registered handlers.
#pragma once
#include <cstdint>

// Result codes of gif_read.
constexpr int16_t GIF_READ_OK = 0;         // trailer, or the end of the file between blocks
constexpr int16_t GIF_READ_NO_FILE = 1;    // the file cannot be opened
constexpr int16_t GIF_READ_NOT_GIF = 2;    // the signature test failed, or no image before the end
constexpr int16_t GIF_READ_BAD_BLOCK = 3;  // a block introducer other than 2Ch, 21h, 3Bh

constexpr int GIF_LINE_MAX = 8192;
// Room after a line of the widest image: the decoder writes 8 bytes at a
// time and may run up to 7 bytes past a string's end.
constexpr int GIF_LINE_SLACK = 8;

// What the error handler is given. The first is the one of the GIF
// standard's readers; the others name data this reader cannot decode.
constexpr const char* GIF_TEXT_READ_ERROR = "Error reading data";
constexpr const char* GIF_TEXT_TOO_WIDE = "Image wider than 8192 pixels";
constexpr const char* GIF_TEXT_ZERO_WIDTH = "Image of width 0";
constexpr const char* GIF_TEXT_BAD_CODE_SIZE = "Bad LZW code size";
constexpr const char* GIF_TEXT_BAD_CODE = "Bad LZW code";

using GifLineHandler = void (*)();
using GifPaletteHandler = void (*)(int16_t count, const uint8_t* palette);
using GifErrorHandler = void (*)(const char* message);
using GifImageDoneHandler = void (*)();
using GifImageStartHandler = void (*)(int16_t background);

// The Graphic Control Extension that goes with one image (the last one before
// it since the previous image or plain-text block); every field 0 when the
// image has none.
struct GifGraphicControl {
  uint16_t present;
  uint16_t disposal;           // packed bits 4-2
  uint16_t user_input;         // packed bit 1
  uint16_t transparent;        // packed bit 0: transparent_index is not drawn
  uint16_t delay;              // hundredths of a second
  uint16_t transparent_index;  // as the file has it, inside the colour table or not
};
// Called once for every image, before the image-start handler, so that what
// an earlier image had never stays with a later one.
using GifGraphicControlHandler = void (*)(const GifGraphicControl* control);
// A looping application extension (NETSCAPE2.0 or ANIMEXTS1.0): its
// 11-byte identifier and the loop count, 0 for ever.
using GifLoopHandler = void (*)(const uint8_t* identifier, uint16_t loop_count);
constexpr int GIF_APPLICATION_ID_SIZE = 11;

struct GifReadHandlers {
  GifLineHandler line;
  GifPaletteHandler palette;
  GifErrorHandler error;
  GifImageDoneHandler image_done;
  GifImageStartHandler image_start;
  GifGraphicControlHandler graphic_control;
  GifLoopHandler loop;
};

struct GifImageState {
  uint16_t interlaced;  // 0 or 0x40
  uint16_t width;
  uint16_t height;
  uint16_t left;
  uint16_t top;
  uint16_t column;  // pixels already placed in the line under construction
  uint16_t row;     // image row of the line in `line`
  uint16_t screen_width;
  uint16_t screen_height;
  uint16_t background;
  uint8_t palette[768];
  uint8_t line[GIF_LINE_MAX + GIF_LINE_SLACK];
  // What a writer needs to copy the image as it stands in the file.
  uint32_t number;       // the image's place in the file, 1 for the first
  uint16_t global_bits;  // the global colour table's 2^bits entries; 0: none
  uint16_t local_bits;   // the image's own table's; 0: none
  uint16_t code_size;    // the LZW minimum code size of its data
};

extern GifImageState gif_image;

// What every handler slot holds until something else is registered.
void gif_no_handler();
void gif_no_handler(int16_t count, const uint8_t* palette);
void gif_no_handler(const char* message);
void gif_no_handler(int16_t background);
void gif_no_handler(const GifGraphicControl* control);
void gif_no_handler(const uint8_t* identifier, uint16_t loop_count);

// How far the reader is in the open file: bytes taken and the file's size;
// false when the size cannot be told (a pipe).
bool gif_read_progress(uint32_t* done, uint32_t* total);
// The global colour table as the file has it (2^global_bits entries).
const uint8_t* gif_global_table();
// The row of an interlaced image of `height` rows that comes i-th in the
// file, the four passes one after the other.
int32_t gif_interlaced_row(int32_t i, int32_t height);

// The module's state as at program start: no handlers, no image.
void gifread_reset();
int16_t gif_read(const char* file_name);
void gif_set_line_handler(GifLineHandler handler);
void gif_set_palette_handler(GifPaletteHandler handler);
void gif_set_error_handler(GifErrorHandler handler);
void gif_set_image_done_handler(GifImageDoneHandler handler);
void gif_set_image_start_handler(GifImageStartHandler handler);
void gif_set_graphic_control_handler(GifGraphicControlHandler handler);
void gif_set_loop_handler(GifLoopHandler handler);
