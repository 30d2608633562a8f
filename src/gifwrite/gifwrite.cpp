// gif_write: one GIF file, front to back in one pass, each block by its
// own procedure in file order.
#include "gifwrite/gifwrite.h"

#include <cstring>

#include "gifwrite/writer_state.h"
#include "platform/files.h"

GifWriterState gif_writer;

namespace {

int16_t no_pixels() {
  return END_OF_PIXELS;
}

constexpr char SIGNATURE[6] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr char SIGNATURE_89A[6] = {'G', 'I', 'F', '8', '9', 'a'};  // for the extension
constexpr uint16_t SIGNATURE_SIZE = sizeof SIGNATURE;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t BLOCK_TERMINATOR = 0x00;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t SCREEN_RESERVED = 0x00;

// Graphic Control Extension.
constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr uint8_t GRAPHIC_CONTROL_SIZE = 4;
constexpr uint8_t TRANSPARENT_ONLY = 0x01;  // disposal 0, no user input, transparent colour
constexpr uint16_t NO_DELAY = 0;

// Screen descriptor, packed byte.
constexpr uint8_t GLOBAL_TABLE_PRESENT = 0x80;  // bit 7
constexpr uint8_t COLOUR_RESOLUTION = 0x10;     // bits 6-4: 001 at every depth
constexpr uint8_t TABLE_NOT_SORTED = 0x00;      // bit 3

// Image descriptor, packed byte.
constexpr uint8_t NO_LOCAL_TABLE = 0x00;  // bit 7
constexpr uint8_t NOT_INTERLACED = 0x00;  // bit 6
constexpr uint8_t IMAGE_RESERVED = 0x00;  // bits 5-3

constexpr uint16_t RGB_BYTES = 3;  // one colour table entry
constexpr int16_t MIN_DEPTH = 1;
constexpr int16_t MAX_DEPTH = 8;
constexpr int16_t MIN_CODE_SIZE = 2;  // GIF has no one-bit LZW code size

bool put_byte(uint8_t b) {
  return gif_put_byte(b);
}
bool put_word(uint16_t w) {
  return gif_put_word(w);
}

// 2 ^ bits_per_pixel entries.
uint16_t colour_table_size() {
  return static_cast<uint16_t>(RGB_BYTES << gif_writer.request.bits_per_pixel);
}

// The size field of a colour table: 2 ^ (field + 1) entries.
uint8_t table_size_field() {
  return static_cast<uint8_t>(gif_writer.request.bits_per_pixel - 1);
}

bool transparent() {
  return gif_writer.request.transparent != 0;
}

// Offset 0, 6 bytes: "GIF87a", or "GIF89a" for a file with the extension.
bool gif_write_signature() {
  return gif_write_bytes(transparent() ? SIGNATURE_89A : SIGNATURE, SIGNATURE_SIZE);
}

// Logical screen descriptor, 7 bytes from offset 6:
//   +0  2  logical_width
//   +2  2  logical_height
//   +4  1  packed: table present | colour resolution | sorted | table size
//   +5  1  background colour index (low byte of the request's word)
//   +6  1  reserved, 0
bool gif_write_screen_descriptor() {
  const GifWriteRequest& r = gif_writer.request;
  uint8_t packed = GLOBAL_TABLE_PRESENT  //
                   | COLOUR_RESOLUTION   //
                   | TABLE_NOT_SORTED    //
                   | table_size_field();
  return put_word(r.logical_width) && put_word(r.logical_height) && put_byte(packed) &&
         put_byte(static_cast<uint8_t>(r.background & 0xFF)) && put_byte(SCREEN_RESERVED);
}

// Global colour table from offset 13: 3 x 2^bits_per_pixel bytes, red, green,
// blue, straight from the caller's palette in one write.
bool gif_write_colour_table() {
  return gif_write_bytes(gif_writer.request.palette, colour_table_size());
}

// Graphic Control Extension, 8 bytes at 13 + 3 x 2^bits_per_pixel, only for
// a transparent colour:
//   +0  1  introducer 21h
//   +1  1  label F9h
//   +2  1  block size 4
//   +3  1  packed: 01h, the transparent colour flag alone
//   +4  2  delay 0
//   +6  1  transparent colour index (low byte of the request's word)
//   +7  1  block terminator 0
bool gif_write_graphic_control() {
  if (!transparent()) return true;
  return put_byte(EXTENSION_INTRODUCER) && put_byte(GRAPHIC_CONTROL_LABEL) &&
         put_byte(GRAPHIC_CONTROL_SIZE) && put_byte(TRANSPARENT_ONLY) && put_word(NO_DELAY) &&
         put_byte(static_cast<uint8_t>(gif_writer.request.transparent_index & 0xFF)) &&
         put_byte(BLOCK_TERMINATOR);
}

// Image descriptor, 10 bytes at T = 13 + 3 x 2^bits_per_pixel (8 more with
// the extension):
//   +0  1  separator 2Ch
//   +1  2  image_left
//   +3  2  image_top
//   +5  2  image_width
//   +7  2  image_height
//   +9  1  packed: local table | interlaced | reserved | table size
// then at T+10, 1 byte: the LZW minimum code size.
bool gif_write_image_descriptor() {
  const GifWriteRequest& r = gif_writer.request;
  uint8_t packed = NO_LOCAL_TABLE    //
                   | NOT_INTERLACED  //
                   | IMAGE_RESERVED  //
                   | table_size_field();
  return put_byte(IMAGE_SEPARATOR) && put_word(r.image_left) && put_word(r.image_top) &&
         put_word(r.image_width) && put_word(r.image_height) && put_byte(packed) &&
         put_byte(static_cast<uint8_t>(gif_writer.code_size));
}

bool gif_write_header() {
  return gif_write_signature() && gif_write_screen_descriptor() && gif_write_colour_table() &&
         gif_write_graphic_control() && gif_write_image_descriptor();
}

// The zero-length block that ends the image data, then 3Bh.
bool gif_write_trailer() {
  return put_byte(BLOCK_TERMINATOR) && put_byte(TRAILER);
}

}  // namespace

void gif_derive_codes() {
  GifWriterState& w = gif_writer;
  w.code_size = w.request.bits_per_pixel < MIN_CODE_SIZE ? MIN_CODE_SIZE : w.request.bits_per_pixel;
  w.clear_code = static_cast<int16_t>(1 << w.code_size);
  w.end_code = static_cast<int16_t>(w.clear_code + 1);
  w.first_free_code = static_cast<int16_t>(w.clear_code + 2);
}

bool gif_take_first_pixel() {
  GifWriterState& w = gif_writer;
  if (!gif_row_source) {
    int16_t first = gif_next_pixel();
    w.first_pixel = static_cast<uint8_t>(first);
    return first != END_OF_PIXELS;
  }
  const uint8_t* run = nullptr;
  uint16_t n = gif_row_source(&run);
  if (n == 0) return false;
  w.first_pixel = gif_pixel_of(run[0]);
  w.first_run = run + 1;
  w.first_run_left = static_cast<uint16_t>(n - 1);
  return true;
}

namespace {

// Closes after a failed stage; that stage's code stands whatever the close says.
int16_t fail_closed(int16_t result) {
  platform::dos_close(gif_writer.handle);
  return result;
}

}  // namespace

GifPixelSource gif_pixel_source = no_pixels;
GifRowSource gif_row_source = nullptr;

bool gif_write_bytes(const void* data, uint16_t n) {
  // A short count is a full disk: the file would be cut off, so it fails too.
  return platform::dos_write(gif_writer.handle, data, n) == n;
}

void gifwrite_reset() {
  gif_writer = GifWriterState{};
  gif_pixel_source = no_pixels;
}

void gif_set_pixel_source(GifPixelSource source) {
  gif_pixel_source = source;
  gif_row_source = nullptr;
}

void gif_set_row_source(GifRowSource source) {
  gif_pixel_source = no_pixels;
  gif_row_source = source;
}

int16_t gif_write(const GifWriteRequest* request) {
  GifWriterState& w = gif_writer;
  std::memset(&w, 0, sizeof w);
  w.request = *request;

  if (w.request.bits_per_pixel < MIN_DEPTH || w.request.bits_per_pixel > MAX_DEPTH)
    return GIF_WRITE_REQUEST;
  gif_derive_codes();
  if (!gif_take_first_pixel()) return GIF_WRITE_REQUEST;

  w.handle = platform::dos_create(w.request.file_name);
  if (w.handle == platform::NO_HANDLE) return GIF_WRITE_CREATE;
  if (!gif_write_header()) return fail_closed(GIF_WRITE_HEADER);
  if (!lzw_encode_image() || !gif_write_trailer()) return fail_closed(GIF_WRITE_DATA);
  if (platform::dos_close(w.handle) != 0) return GIF_WRITE_CLOSE;
  return GIF_WRITE_OK;
}
