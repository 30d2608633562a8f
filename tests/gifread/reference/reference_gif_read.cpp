// The GIF stream: header, screen descriptor, colour tables, blocks, and the
// data sub-blocks that feed the LZW decoder.
#include <cstring>

#include "platform/files.h"
#include "reference_gifread.h"

namespace reference_gif {

GifImageState gif_image;

void gif_no_handler() {}
void gif_no_handler(int16_t, const uint8_t*) {}
void gif_no_handler(const char*) {}
void gif_no_handler(int16_t) {}

GifReadHandlers gif_handlers = {gif_no_handler, gif_no_handler, gif_no_handler, gif_no_handler,
                                gif_no_handler};

uint8_t data_status;

namespace {
constexpr uint16_t READ_CHUNK = 1024;
}  // namespace

// Byte reader.
uint8_t read_buffer[READ_CHUNK];
uint16_t read_pos;
uint16_t read_count;
// Sub-block reader.
uint16_t block_left;

namespace {

constexpr uint16_t PREFIX_SIZE = 128;  // a MacBinary header before the GIF data
constexpr uint16_t VERSION_SIZE = 5;   // "IF87a" or "IF89a", after the first byte

constexpr uint8_t SIGNATURE_FIRST = 0x47;  // 'G'
constexpr uint8_t PREFIX_FIRST = 0x00;
constexpr uint8_t BYTE_MASK = 0xFF;
constexpr int BYTE_BITS = 8;
constexpr int16_t BYTES_PER_COLOUR = 3;  // red, green, blue

constexpr int16_t INTRO_IMAGE = 0x2C;
constexpr int16_t INTRO_EXTENSION = 0x21;
constexpr int16_t INTRO_TRAILER = 0x3B;

constexpr uint8_t FLAG_COLOUR_TABLE = 0x80;  // screen and image flags
constexpr uint8_t FLAG_INTERLACED = 0x40;    // image flags
constexpr uint8_t TABLE_SIZE_MASK = 0x07;

constexpr int16_t LZW_CODE_SIZE_MIN = 1;
constexpr int16_t LZW_CODE_SIZE_MAX =
    11;  // 12-bit codes at once: the most a 4096-entry table takes

constexpr int16_t NO_BYTE = -1;

int16_t file_handle = platform::NO_HANDLE;

bool blocks_ended;  // the data's terminator (or the end of the file) has been consumed

int16_t screen_bits;
int16_t colour_bits;

// The global colour table, kept apart so that an image without a local table
// after one with it is shown and saved in its own colours.
uint8_t global_palette[sizeof gif_image.palette];
bool global_table_present;
bool palette_is_local;

int16_t gif_open(const char* file_name) {
  file_handle = platform::dos_open(file_name);
  if (file_handle == platform::NO_HANDLE) return -1;
  read_count = 0;
  read_pos = 0;
  return 0;
}

void gif_close() {
  if (file_handle == platform::NO_HANDLE) return;
  platform::dos_close(file_handle);
  file_handle = platform::NO_HANDLE;
}

int16_t gif_read_byte() {
  if (read_count == 0) {
    int32_t got = platform::dos_read(file_handle, read_buffer, READ_CHUNK);
    if (got <= 0) return NO_BYTE;
    read_count = static_cast<uint16_t>(got);
    read_pos = 0;
  }
  --read_count;
  return read_buffer[read_pos++];
}

uint8_t low_byte(int16_t value) {
  return static_cast<uint8_t>(value & BYTE_MASK);
}

// Low byte first. A missing byte counts as FFh, as everywhere in the header.
uint16_t gif_read_word() {
  uint8_t low = low_byte(gif_read_byte());
  uint8_t high = low_byte(gif_read_byte());
  return static_cast<uint16_t>(low | (high << BYTE_BITS));
}

int16_t table_entries(int16_t bits) {
  return static_cast<int16_t>(1 << bits);
}

void gif_read_colour_table(int16_t bits) {
  int16_t bytes = static_cast<int16_t>(BYTES_PER_COLOUR * table_entries(bits));
  for (int16_t i = 0; i < bytes; ++i) gif_image.palette[i] = low_byte(gif_read_byte());
}

// Length bytes and their data, up to the zero length; the end of the file
// stops it as a zero length would.
void skip_sub_blocks() {
  for (;;) {
    int16_t length = gif_read_byte();
    if (length <= 0) return;
    for (; length > 0; --length)
      if (gif_read_byte() == NO_BYTE) return;
  }
}

// Signature test: the first byte, or the byte after a 128-byte prefix, is 'G'.
bool gif_signature_ok() {
  uint8_t first = low_byte(gif_read_byte());
  if (first == SIGNATURE_FIRST) return true;
  if (first != PREFIX_FIRST) return false;
  int16_t at_prefix_end = NO_BYTE;
  for (uint16_t i = 0; i < PREFIX_SIZE; ++i) at_prefix_end = gif_read_byte();
  return low_byte(at_prefix_end) == SIGNATURE_FIRST;
}

// Logical screen descriptor, after the six bytes of signature and version:
//   offset  size  field
//   0       2     screen width, low byte first
//   2       2     screen height
//   4       1     flags: bit 7 global colour table follows; bits 0-2 table size code
//   5       1     background colour index
//   6       1     pixel aspect ratio (ignored)
//   7       3 x 2^(code + 1)  global colour table, red green blue, when bit 7 is set
void gif_read_screen() {
  gif_image.screen_width = gif_read_word();
  gif_image.screen_height = gif_read_word();
  uint8_t flags = low_byte(gif_read_byte());
  screen_bits = static_cast<int16_t>((flags & TABLE_SIZE_MASK) + 1);
  gif_image.background = low_byte(gif_read_byte());
  gif_read_byte();
  if (flags & FLAG_COLOUR_TABLE) {
    gif_read_colour_table(screen_bits);
    std::memcpy(global_palette, gif_image.palette, sizeof global_palette);
    global_table_present = true;
    gif_handlers.palette(table_entries(screen_bits), gif_image.palette);
  }
}

void gif_refuse_image(const char* message) {
  gif_data_error(message);
  if (!blocks_ended) gif_skip_data_blocks();
}

// Image descriptor, after its 2Ch introducer:
//   offset  size  field
//   0       2     left, low byte first
//   2       2     top
//   4       2     width
//   6       2     height
//   8       1     flags: bit 7 local colour table follows; bit 6 interlaced;
//                 bits 0-2 table size code
//   9       3 x 2^(code + 1)  local colour table, when bit 7 is set
//   then    1     LZW minimum code size
//   then          data sub-blocks: a length of 1 to 255 and that many bytes,
//                 repeated, up to a length of 0
void gif_read_image() {
  gif_image.left = gif_read_word();
  gif_image.top = gif_read_word();
  gif_image.width = gif_read_word();
  gif_image.height = gif_read_word();
  uint8_t flags = low_byte(gif_read_byte());
  gif_image.interlaced = flags & FLAG_INTERLACED;

  colour_bits = screen_bits;
  if (flags & FLAG_COLOUR_TABLE) {
    colour_bits = static_cast<int16_t>((flags & TABLE_SIZE_MASK) + 1);
    gif_read_colour_table(colour_bits);
    palette_is_local = true;
    gif_handlers.palette(table_entries(colour_bits), gif_image.palette);
  } else if (palette_is_local && global_table_present) {
    std::memcpy(gif_image.palette, global_palette, sizeof global_palette);
    palette_is_local = false;
    gif_handlers.palette(table_entries(screen_bits), gif_image.palette);
  }

  block_left = 0;
  blocks_ended = false;
  data_status = DATA_OPEN;

  // Too wide for the line buffer: refused before the client prepares for it.
  if (gif_image.width > GIF_LINE_MAX) {
    gif_read_byte();  // the code size
    gif_refuse_image(GIF_TEXT_TOO_WIDE);
    return;
  }

  gif_handlers.image_start(static_cast<int16_t>(gif_image.background));

  int16_t code_size = gif_read_byte();
  if (code_size == NO_BYTE) {
    blocks_ended = true;
    gif_refuse_image(GIF_TEXT_READ_ERROR);
    return;
  }
  if (gif_image.width == 0) {
    gif_refuse_image(GIF_TEXT_ZERO_WIDTH);
    return;
  }
  if (code_size < LZW_CODE_SIZE_MIN || code_size > LZW_CODE_SIZE_MAX) {
    gif_refuse_image(GIF_TEXT_BAD_CODE_SIZE);
    return;
  }

  lzw_decode_image(code_size, colour_bits);
  if (data_status == DATA_FAILED) {
    if (!blocks_ended) gif_skip_data_blocks();
    return;
  }
  gif_handlers.image_done();
}

int16_t gif_read_blocks() {
  for (;;) {
    int16_t introducer = gif_read_byte();
    switch (introducer) {
      case NO_BYTE:
      case INTRO_TRAILER:
        return GIF_READ_OK;
      case INTRO_IMAGE:
        gif_read_image();
        break;
      case INTRO_EXTENSION:
        gif_read_byte();  // the label: every extension is skipped alike
        skip_sub_blocks();
        break;
      default:
        return GIF_READ_BAD_BLOCK;
    }
  }
}

void gif_clear_state() {
  std::memset(&gif_image, 0, sizeof gif_image);
  std::memset(read_buffer, 0, sizeof read_buffer);
  read_pos = 0;
  read_count = 0;
  file_handle = platform::NO_HANDLE;
  block_left = 0;
  blocks_ended = false;
  data_status = DATA_OPEN;
  screen_bits = 0;
  colour_bits = 0;
  std::memset(global_palette, 0, sizeof global_palette);
  global_table_present = false;
  palette_is_local = false;
  lzw_clear_state();
}

}  // namespace

int16_t gif_read_data_byte() {
  if (data_status != DATA_OPEN) return 0;
  if (block_left == 0) {
    int16_t length = gif_read_byte();
    if (length == 0 && lzw_all_lines_reported()) {
      // Encoders that leave out the end code once every pixel is sent.
      blocks_ended = true;
      data_status = DATA_COMPLETE;
      return 0;
    }
    if (length <= 0) {
      blocks_ended = true;
      gif_data_error(GIF_TEXT_READ_ERROR);
      return 0;
    }
    block_left = static_cast<uint16_t>(length);
  }
  int16_t value = gif_read_byte();
  if (value == NO_BYTE) {
    blocks_ended = true;
    gif_data_error(GIF_TEXT_READ_ERROR);
    return 0;
  }
  --block_left;
  return value;
}

void gif_skip_data_blocks() {
  blocks_ended = true;
  for (; block_left > 0; --block_left)
    if (gif_read_byte() == NO_BYTE) return;
  skip_sub_blocks();
}

void gif_data_error(const char* message) {
  data_status = DATA_FAILED;
  gif_handlers.error(message);
}

int16_t gif_read(const char* file_name) {
  gif_clear_state();
  if (gif_open(file_name) != 0) return GIF_READ_NO_FILE;
  int16_t result = GIF_READ_NOT_GIF;
  try {
    if (gif_signature_ok()) {
      for (uint16_t i = 0; i < VERSION_SIZE; ++i) gif_read_byte();
      gif_read_screen();
      result = gif_read_blocks();
    }
  } catch (...) {
    // A handler that ends the program unwinds through here; the source is
    // not left open behind it, and a second failure while closing does not
    // replace the first.
    try {
      gif_close();
    } catch (...) {
    }
    throw;
  }
  gif_close();
  return result;
}

void gif_set_line_handler(GifLineHandler handler) {
  gif_handlers.line = handler;
}
void gif_set_palette_handler(GifPaletteHandler handler) {
  gif_handlers.palette = handler;
}
void gif_set_error_handler(GifErrorHandler handler) {
  gif_handlers.error = handler;
}
void gif_set_image_done_handler(GifImageDoneHandler handler) {
  gif_handlers.image_done = handler;
}
void gif_set_image_start_handler(GifImageStartHandler handler) {
  gif_handlers.image_start = handler;
}

}  // namespace reference_gif
