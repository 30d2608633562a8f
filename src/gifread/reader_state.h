// What the stream reader and the LZW decoder share inside the GIF reader.
// Not for other modules.
#pragma once
#include <cstdint>

#include "gifread/gifread.h"

extern GifReadHandlers gif_handlers;

// How the current image's data sub-blocks have ended, once they have.
enum class DataEnd : uint8_t {
  open,        // more may come
  terminator,  // the zero-length sub-block has been read
  cut_short,   // the file ended (or could not be read) first
};

// Stream reader, used by the decoder: copies the current image's next data
// bytes, out of their sub-blocks, to `dest`; fewer than `room` only once
// the data has ended, which data_end then tells.
uint16_t gif_gather_data(uint8_t* dest, uint16_t room);
extern DataEnd data_end;

// How the decoder stopped.
enum class LzwResult : uint8_t {
  end_code,    // at the end code
  complete,    // at the terminator, a line having been reported for every row
  data_ended,  // at the end of the data, cut short or ended too early
  bad_code,    // at a code that is not in the table
};

// Decoder, used by the stream reader.
LzwResult lzw_decode_image(int16_t code_size, int16_t colour_bits);
// Sets the decoder's state to zero, the constant tables aside.
void lzw_clear_state();
