// The GIF stream: header, screen descriptor, colour tables, blocks, and the
// data sub-blocks that feed the LZW decoder.
#include <cstring>

#include "gifread/reader_state.h"
#include "platform/files.h"
#include "platform/record.h"

GifImageState gif_image;

void gif_no_handler() {}
void gif_no_handler(int16_t, const uint8_t*) {}
void gif_no_handler(const char*) {}
void gif_no_handler(int16_t) {}
void gif_no_handler(const GifGraphicControl*) {}
void gif_no_handler(const uint8_t*, uint16_t) {}

GifReadHandlers gif_handlers = {gif_no_handler, gif_no_handler, gif_no_handler, gif_no_handler,
                                gif_no_handler, gif_no_handler, gif_no_handler};

DataEnd data_end;

namespace {
constexpr uint16_t READ_CHUNK = 1024;
}  // namespace

namespace {

// Byte reader.
uint8_t read_buffer[READ_CHUNK];
uint16_t read_pos;
uint16_t read_count;    // unread bytes in read_buffer
uint32_t bytes_filled;  // the file's bytes that have come into read_buffer
int64_t file_size;      // -1 until asked for; 0 when the file cannot tell (a pipe)
// Sub-block reader: bytes left in the current data sub-block.
uint16_t block_left;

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

constexpr int16_t LABEL_GRAPHIC_CONTROL = 0xF9;
constexpr int16_t LABEL_PLAIN_TEXT = 0x01;
constexpr int16_t LABEL_APPLICATION = 0xFF;
constexpr int16_t LOOP_SUB_BLOCK_SIZE = 3;
constexpr uint8_t LOOP_SUB_BLOCK_ID = 1;
constexpr const char* LOOP_IDENTIFIERS[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};
constexpr int16_t GRAPHIC_CONTROL_SIZE = 4;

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

// The Graphic Control Extension waiting for the next image.
GifGraphicControl graphic_control;

int16_t gif_open(const char* file_name) {
  file_handle = platform::dos_open(file_name);
  if (file_handle == platform::NO_HANDLE) return -1;
  read_count = 0;
  read_pos = 0;
  bytes_filled = 0;
  return 0;
}

void gif_close() {
  if (file_handle == platform::NO_HANDLE) return;
  platform::dos_close(file_handle);
  file_handle = platform::NO_HANDLE;
}

// False when the file has nothing more to give.
bool gif_fill_buffer() {
  int32_t got = platform::dos_read(file_handle, read_buffer, READ_CHUNK);
  if (got <= 0) return false;
  read_count = static_cast<uint16_t>(got);
  read_pos = 0;
  bytes_filled += static_cast<uint32_t>(got);
  return true;
}

// The file has ended (or could not be read on).
bool file_ended;

int16_t gif_read_byte() {
  if (read_count == 0 && !gif_fill_buffer()) {
    file_ended = true;
    return NO_BYTE;
  }
  --read_count;
  return read_buffer[read_pos++];
}

uint8_t low_byte(int16_t value) {
  return static_cast<uint8_t>(value & BYTE_MASK);
}

// Low byte first. A missing byte counts as FFh, as everywhere in a descriptor.
uint16_t gif_read_word() {
  uint8_t low = low_byte(gif_read_byte());
  uint8_t high = low_byte(gif_read_byte());
  return static_cast<uint16_t>(low | (high << BYTE_BITS));
}

int16_t table_entries(int16_t bits) {
  return static_cast<int16_t>(1 << bits);
}

// False when the file ends inside the table; the missing bytes read as FFh.
bool gif_read_colour_table(int16_t bits) {
  int16_t bytes = static_cast<int16_t>(BYTES_PER_COLOUR * table_entries(bits));
  bool whole = true;
  for (int16_t i = 0; i < bytes; ++i) {
    int16_t value = gif_read_byte();
    whole = whole && value != NO_BYTE;
    gif_image.palette[i] = low_byte(value);
  }
  return whole;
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

// A sub-block's `size` bytes, the first `keep` of them into `kept`; false
// when the file ends first.
bool read_sub_block(uint8_t* kept, int16_t size, int16_t keep) {
  for (int16_t i = 0; i < size; ++i) {
    int16_t value = gif_read_byte();
    if (value == NO_BYTE) return false;
    if (i < keep) kept[i] = low_byte(value);
  }
  return true;
}

// Graphic Control Extension, after its F9h label:
//   offset  size  field
//   0       1     block size, 4; the bytes of a longer block past the fourth are skipped
//   1       1     packed: bits 4-2 disposal, bit 1 user input, bit 0 transparent colour
//   2       2     delay in hundredths of a second, low byte first
//   4       1     transparent colour index
//   then          sub-blocks up to the terminator, skipped
// A shorter block, or one cut by the end of the file, counts as none.
void gif_read_graphic_control() {
  graphic_control = {};
  int16_t size = gif_read_byte();
  if (size <= 0) return;  // the terminator already, or the end of the file
  uint8_t field[GRAPHIC_CONTROL_SIZE] = {};
  if (!read_sub_block(field, size, GRAPHIC_CONTROL_SIZE)) return;
  skip_sub_blocks();
  if (size < GRAPHIC_CONTROL_SIZE) return;
  GifGraphicControl& c = graphic_control;
  c.present = 1;
  c.disposal = (field[0] >> 2) & 0x07;
  c.user_input = (field[0] >> 1) & 0x01;
  c.transparent = field[0] & 0x01;
  c.delay = static_cast<uint16_t>(field[1] | (field[2] << BYTE_BITS));
  c.transparent_index = field[3];
}

// Application extension, after its FFh label: block size 11, an 8-byte name
// and a 3-byte code, then sub-blocks. A looping one's first sub-block is
// 01h and the loop count, low byte first.
void gif_read_application() {
  int16_t size = gif_read_byte();
  if (size <= 0) return;
  uint8_t identifier[GIF_APPLICATION_ID_SIZE] = {};
  if (!read_sub_block(identifier, size, GIF_APPLICATION_ID_SIZE)) return;
  bool looping = false;
  for (const char* id : LOOP_IDENTIFIERS)
    looping = looping || std::memcmp(identifier, id, GIF_APPLICATION_ID_SIZE) == 0;
  if (size != GIF_APPLICATION_ID_SIZE || !looping) {
    skip_sub_blocks();
    return;
  }
  int16_t length = gif_read_byte();
  if (length <= 0) return;
  uint8_t data[LOOP_SUB_BLOCK_SIZE] = {};
  if (!read_sub_block(data, length, LOOP_SUB_BLOCK_SIZE)) return;
  skip_sub_blocks();
  if (length == LOOP_SUB_BLOCK_SIZE && data[0] == LOOP_SUB_BLOCK_ID)
    gif_handlers.loop(identifier, static_cast<uint16_t>(data[1] | (data[2] << BYTE_BITS)));
}

void gif_read_extension() {
  int16_t label = gif_read_byte();
  if (label == LABEL_GRAPHIC_CONTROL) {
    gif_read_graphic_control();
    return;
  }
  if (label == LABEL_APPLICATION) {
    gif_read_application();
    return;
  }
  // Plain text is drawn as an image is: a control before it was its own.
  if (label == LABEL_PLAIN_TEXT) graphic_control = {};
  skip_sub_blocks();
}

// The latest extension was cut short by the end of the file.
bool extension_cut;

// Tells the run record why the file stopped being a GIF, and at which byte
// (the file's end, when it ended there).
void gif_record_stop(uint16_t why, uint32_t offset) {
  platform::record(pc::recorded::READ_STOPPED,
                   {why, static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16)});
}

uint32_t gif_offset() {
  return bytes_filled - read_count;
}

uint32_t signature_at;  // 0, or PREFIX_SIZE behind a prefix

// Signature test: the first byte, or the byte after a 128-byte prefix, is 'G'.
bool gif_signature_ok() {
  signature_at = 0;
  int16_t first = gif_read_byte();
  if (first == SIGNATURE_FIRST) return true;
  if (first == NO_BYTE) gif_record_stop(pc::readstop::IN_SIGNATURE, 0);
  if (first != PREFIX_FIRST) {
    if (first != NO_BYTE) gif_record_stop(pc::readstop::NOT_GIF, 0);
    return false;
  }
  int16_t at_prefix_end = NO_BYTE;
  for (uint16_t i = 0; i < PREFIX_SIZE; ++i) at_prefix_end = gif_read_byte();
  signature_at = PREFIX_SIZE;
  if (low_byte(at_prefix_end) == SIGNATURE_FIRST) return true;
  gif_record_stop(pc::readstop::NOT_GIF, PREFIX_SIZE);
  return false;
}

// The file ended inside the version or the screen descriptor.
bool header_cut;

uint8_t header_byte() {
  int16_t value = gif_read_byte();
  if (value == NO_BYTE) header_cut = true;
  return low_byte(value);
}

uint16_t header_word() {
  uint8_t low = header_byte();
  return static_cast<uint16_t>(low | (header_byte() << BYTE_BITS));
}

// Logical screen descriptor, after the six bytes of signature and version:
//   offset  size  field
//   0       2     screen width, low byte first
//   2       2     screen height
//   4       1     flags: bit 7 global colour table follows; bits 0-2 table size code
//   5       1     background colour index
//   6       1     pixel aspect ratio (ignored)
//   7       3 x 2^(code + 1)  global colour table, red green blue, when bit 7 is set
// False when the file ends before all of it: a file cut there is no GIF, and
// its missing bytes would make up a screen and a table of FFh.
bool gif_read_screen() {
  header_cut = false;
  for (uint16_t i = 0; i < VERSION_SIZE; ++i) header_byte();
  gif_image.screen_width = header_word();
  gif_image.screen_height = header_word();
  uint8_t flags = header_byte();
  screen_bits = static_cast<int16_t>((flags & TABLE_SIZE_MASK) + 1);
  gif_image.background = header_byte();
  header_byte();
  if (header_cut) {
    bool in_signature = gif_offset() < signature_at + 1 + VERSION_SIZE;
    gif_record_stop(in_signature ? pc::readstop::IN_SIGNATURE : pc::readstop::IN_SCREEN,
                    gif_offset());
    return false;
  }
  if (flags & FLAG_COLOUR_TABLE) {
    if (!gif_read_colour_table(screen_bits)) {
      gif_record_stop(pc::readstop::IN_GLOBAL_TABLE, gif_offset());
      return false;
    }
    std::memcpy(global_palette, gif_image.palette, sizeof global_palette);
    global_table_present = true;
    gif_image.global_bits = static_cast<uint16_t>(screen_bits);
    gif_handlers.palette(table_entries(screen_bits), gif_image.palette);
  }
  return true;
}

// The rest of the image's data sub-blocks, up to and with the terminator.
void gif_skip_data_blocks() {
  blocks_ended = true;
  for (; block_left > 0; --block_left)
    if (gif_read_byte() == NO_BYTE) return;
  skip_sub_blocks();
}

void gif_refuse_image(const char* message) {
  gif_handlers.error(message);
  if (!blocks_ended) gif_skip_data_blocks();
}

// What the error handler hears of a decoder's stop; null for a good one.
const char* lzw_result_message(LzwResult result) {
  switch (result) {
    case LzwResult::end_code:
    case LzwResult::complete:
      return nullptr;
    case LzwResult::data_ended:
      return GIF_TEXT_READ_ERROR;
    case LzwResult::bad_code:
      return GIF_TEXT_BAD_CODE;
  }
  return GIF_TEXT_BAD_CODE;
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
  // The control waiting goes with this image alone, whether it is shown or refused.
  const GifGraphicControl control = graphic_control;
  graphic_control = {};
  gif_image.left = gif_read_word();
  gif_image.top = gif_read_word();
  gif_image.width = gif_read_word();
  gif_image.height = gif_read_word();
  uint8_t flags = low_byte(gif_read_byte());
  gif_image.interlaced = flags & FLAG_INTERLACED;
  ++gif_image.number;
  gif_image.local_bits = 0;
  gif_image.code_size = 0;

  colour_bits = screen_bits;
  if (flags & FLAG_COLOUR_TABLE) {
    colour_bits = static_cast<int16_t>((flags & TABLE_SIZE_MASK) + 1);
    gif_image.local_bits = static_cast<uint16_t>(colour_bits);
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
  data_end = DataEnd::open;

  // Too wide for the line buffer: refused before the client prepares for it.
  if (gif_image.width > GIF_LINE_MAX) {
    gif_read_byte();  // the code size
    gif_refuse_image(GIF_TEXT_TOO_WIDE);
    return;
  }

  gif_handlers.graphic_control(&control);
  gif_handlers.image_start(static_cast<int16_t>(gif_image.background));

  int16_t code_size = gif_read_byte();
  gif_image.code_size = static_cast<uint16_t>(code_size & BYTE_MASK);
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

  const char* message = lzw_result_message(lzw_decode_image(code_size, colour_bits));
  if (message != nullptr) {
    gif_refuse_image(message);
    return;
  }
  if (!blocks_ended) gif_skip_data_blocks();
  gif_handlers.image_done();
}

int16_t gif_read_blocks() {
  bool any_image = false;
  for (;;) {
    int16_t introducer = gif_read_byte();
    switch (introducer) {
      case NO_BYTE:
        // Cut short before its first image and its trailer: no GIF to show.
        if (any_image) return GIF_READ_OK;
        gif_record_stop(extension_cut ? pc::readstop::IN_EXTENSION : pc::readstop::BEFORE_IMAGE,
                        gif_offset());
        return GIF_READ_NOT_GIF;
      case INTRO_TRAILER:
        return GIF_READ_OK;
      case INTRO_IMAGE:
        any_image = true;
        gif_read_image();
        break;
      case INTRO_EXTENSION:
        gif_read_extension();
        extension_cut = file_ended;
        break;
      default:
        gif_record_stop(pc::readstop::BAD_BLOCK, gif_offset() - 1);
        return GIF_READ_BAD_BLOCK;
    }
  }
}

void gif_clear_state() {
  std::memset(&gif_image, 0, sizeof gif_image);
  std::memset(read_buffer, 0, sizeof read_buffer);
  read_pos = 0;
  read_count = 0;
  bytes_filled = 0;
  file_ended = false;
  extension_cut = false;
  signature_at = 0;
  file_handle = platform::NO_HANDLE;
  block_left = 0;
  blocks_ended = false;
  data_end = DataEnd::open;
  screen_bits = 0;
  colour_bits = 0;
  std::memset(global_palette, 0, sizeof global_palette);
  global_table_present = false;
  palette_is_local = false;
  graphic_control = {};
  header_cut = false;
  bytes_filled = 0;
  file_size = -1;
  lzw_clear_state();
}

}  // namespace

void gifread_reset() {
  gif_handlers = {gif_no_handler, gif_no_handler, gif_no_handler, gif_no_handler,
                  gif_no_handler, gif_no_handler, gif_no_handler};
  gif_clear_state();
}

uint16_t gif_gather_data(uint8_t* dest, uint16_t room) {
  uint16_t got = 0;
  while (got < room && data_end == DataEnd::open) {
    if (block_left == 0) {
      int16_t length = gif_read_byte();
      if (length <= 0) {
        blocks_ended = true;
        data_end = length == 0 ? DataEnd::terminator : DataEnd::cut_short;
        break;
      }
      block_left = static_cast<uint16_t>(length);
    }
    if (read_count == 0 && !gif_fill_buffer()) {
      blocks_ended = true;
      data_end = DataEnd::cut_short;
      break;
    }
    auto take = static_cast<uint16_t>(room - got);
    if (take > block_left) take = block_left;
    if (take > read_count) take = read_count;
    std::memcpy(dest + got, read_buffer + read_pos, take);
    read_pos = static_cast<uint16_t>(read_pos + take);
    read_count = static_cast<uint16_t>(read_count - take);
    block_left = static_cast<uint16_t>(block_left - take);
    got = static_cast<uint16_t>(got + take);
  }
  return got;
}

int16_t gif_read(const char* file_name) {
  gif_clear_state();
  if (gif_open(file_name) != 0) return GIF_READ_NO_FILE;
  int16_t result = GIF_READ_NOT_GIF;
  try {
    if (gif_signature_ok() && gif_read_screen()) result = gif_read_blocks();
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
void gif_set_graphic_control_handler(GifGraphicControlHandler handler) {
  gif_handlers.graphic_control = handler;
}
void gif_set_loop_handler(GifLoopHandler handler) {
  gif_handlers.loop = handler;
}
bool gif_read_progress(uint32_t* done, uint32_t* total) {
  if (file_handle == platform::NO_HANDLE) return false;
  if (file_size < 0) {
    // Asked once: the position goes to the end and back.
    int64_t at = platform::dos_seek(file_handle, 1, 0);
    int64_t end = at < 0 ? -1 : platform::dos_seek(file_handle, 2, 0);
    if (at >= 0 && platform::dos_seek(file_handle, 0, static_cast<int32_t>(at)) != at) end = -1;
    file_size = end < 0 ? 0 : end;
  }
  *done = bytes_filled - read_count;
  *total = static_cast<uint32_t>(file_size);
  return file_size > 0;
}

const uint8_t* gif_global_table() {
  return global_palette;
}
