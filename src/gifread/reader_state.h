// What the stream reader and the LZW decoder share inside the GIF reader.
// Not for other modules.
#pragma once
#include <cstdint>

#include "gifread/gifread.h"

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
