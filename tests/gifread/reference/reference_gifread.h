// The GIF reader as it stood before its decoder was rewritten for speed,
// kept unchanged but for its namespace, so a differential test can hold the
// present reader to the same lines, messages and results.
#pragma once
#include <cstdint>

namespace reference_gif {

// Result codes of gif_read.
constexpr int16_t GIF_READ_OK = 0;         // trailer, or the end of the file between blocks
constexpr int16_t GIF_READ_NO_FILE = 1;    // the file cannot be opened
constexpr int16_t GIF_READ_NOT_GIF = 2;    // the signature test failed
constexpr int16_t GIF_READ_BAD_BLOCK = 3;  // a block introducer other than 2Ch, 21h, 3Bh

constexpr int GIF_LINE_MAX = 8192;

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

struct GifReadHandlers {
  GifLineHandler line;
  GifPaletteHandler palette;
  GifErrorHandler error;
  GifImageDoneHandler image_done;
  GifImageStartHandler image_start;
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
  uint8_t line[GIF_LINE_MAX];
};

extern GifImageState gif_image;

// What every handler slot holds until something else is registered.
void gif_no_handler();
void gif_no_handler(int16_t count, const uint8_t* palette);
void gif_no_handler(const char* message);
void gif_no_handler(int16_t background);

int16_t gif_read(const char* file_name);
void gif_set_line_handler(GifLineHandler handler);
void gif_set_palette_handler(GifPaletteHandler handler);
void gif_set_error_handler(GifErrorHandler handler);
void gif_set_image_done_handler(GifImageDoneHandler handler);
void gif_set_image_start_handler(GifImageStartHandler handler);

extern GifReadHandlers gif_handlers;

// How the current image's data stands.
constexpr uint8_t DATA_OPEN = 0;      // the decoder may ask for more
constexpr uint8_t DATA_COMPLETE = 1;  // ended by a terminator after the last line
constexpr uint8_t DATA_FAILED = 2;    // refused; the error handler has been told

extern uint8_t data_status;

// Stream reader, used by the decoder.
int16_t gif_read_data_byte();

// The byte reader and the sub-block reader, seen by the decoder's fast path.
extern uint8_t read_buffer[];
extern uint16_t read_pos;
extern uint16_t read_count;  // unread bytes in read_buffer
extern uint16_t block_left;  // bytes left in the current data sub-block

// gif_read_data_byte without a call while the current sub-block and the read
// buffer both hold a byte: then the data is open (a failed or finished read
// always leaves one of the two empty) and nothing but the byte can happen.
inline int16_t gif_next_data_byte() {
  if (block_left != 0 && read_count != 0) {
    --block_left;
    --read_count;
    return read_buffer[read_pos++];
  }
  return gif_read_data_byte();
}
void gif_skip_data_blocks();
// Tells the error handler and stops the image; the data's rest is skipped
// by the block loop once the decoder has returned.
void gif_data_error(const char* message);

// Decoder, used by the stream reader.
void lzw_decode_image(int16_t code_size, int16_t colour_bits);
// Sets the decoder's state to zero, the constant tables aside.
void lzw_clear_state();
// True once a line has been reported for every row of the image.
bool lzw_all_lines_reported();

}  // namespace reference_gif
