// An animation written as it goes: header and screen, then each frame with
// its own extension, table and data, then the trailer. Nothing is held back
// but the open file, so the memory it takes does not grow with the frames.
#include <cstring>

#include "gifwrite/gifwrite.h"
#include "gifwrite/writer_state.h"
#include "platform/files.h"

namespace {

constexpr char SIGNATURE_89A[6] = {'G', 'I', 'F', '8', '9', 'a'};
constexpr uint8_t TABLE_PRESENT = 0x80;      // screen and image descriptors, bit 7
constexpr uint8_t COLOUR_RESOLUTION = 0x10;  // bits 6-4: 001, as the still's
constexpr uint8_t INTERLACED = 0x40;         // image descriptor, bit 6
constexpr uint8_t SCREEN_RESERVED = 0x00;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr uint8_t GRAPHIC_CONTROL_SIZE = 4;
constexpr uint8_t APPLICATION_LABEL = 0xFF;
constexpr uint8_t APPLICATION_ID_SIZE = 11;
constexpr uint8_t LOOP_SUB_BLOCK_SIZE = 3;
constexpr uint8_t LOOP_SUB_BLOCK_ID = 1;
constexpr uint8_t BLOCK_TERMINATOR = 0x00;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint16_t RGB_BYTES = 3;
constexpr int16_t MIN_CODE_SIZE = 2;
constexpr int16_t MAX_CODE_SIZE = 8;

// The table's size field, 0 when there is none.
uint8_t size_field(int16_t bits) {
  return bits > 0 ? static_cast<uint8_t>(TABLE_PRESENT | (bits - 1)) : 0;
}

bool put_table(int16_t bits, const uint8_t* table) {
  return bits <= 0 || gif_write_bytes(table, static_cast<uint16_t>(RGB_BYTES << bits));
}

//   21h F9h 04h, packed (disposal << 2 | user input << 1 | transparent),
//   delay (2 bytes), transparent index, 00h
bool put_graphic_control(const GifFrameRequest& f) {
  if (!f.control) return true;
  auto packed = static_cast<uint8_t>(((f.disposal & 7) << 2) | ((f.user_input & 1) << 1) |
                                     (f.transparent & 1));
  return gif_put_byte(EXTENSION_INTRODUCER) && gif_put_byte(GRAPHIC_CONTROL_LABEL) &&
         gif_put_byte(GRAPHIC_CONTROL_SIZE) && gif_put_byte(packed) && gif_put_word(f.delay) &&
         gif_put_byte(static_cast<uint8_t>(f.transparent_index & 0xFF)) &&
         gif_put_byte(BLOCK_TERMINATOR);
}

//   2Ch, left, top, width, height, packed (table | interlaced | size), table,
//   then the LZW minimum code size
bool put_image_descriptor(const GifFrameRequest& f) {
  auto packed = static_cast<uint8_t>(size_field(f.table_bits) | (f.interlaced ? INTERLACED : 0));
  return gif_put_byte(IMAGE_SEPARATOR) && gif_put_word(f.left) && gif_put_word(f.top) &&
         gif_put_word(f.width) && gif_put_word(f.height) && gif_put_byte(packed) &&
         put_table(f.table_bits, f.table) &&
         gif_put_byte(static_cast<uint8_t>(gif_writer.code_size));
}

}  // namespace

int16_t gif_frames_begin(const GifScreenRequest* request) {
  GifWriterState& w = gif_writer;
  std::memset(&w, 0, sizeof w);
  w.handle = platform::dos_create(request->file_name);
  if (w.handle == platform::NO_HANDLE) return GIF_WRITE_CREATE;
  const GifScreenRequest& r = *request;
  // Without a global table the size field still says 1 bit, as writers do.
  uint8_t packed = r.table_bits > 0
                       ? static_cast<uint8_t>(size_field(r.table_bits) | COLOUR_RESOLUTION)
                       : COLOUR_RESOLUTION;
  bool ok = gif_write_bytes(SIGNATURE_89A, sizeof SIGNATURE_89A) && gif_put_word(r.width) &&
            gif_put_word(r.height) && gif_put_byte(packed) &&
            gif_put_byte(static_cast<uint8_t>(r.background & 0xFF)) &&
            gif_put_byte(SCREEN_RESERVED) && put_table(r.table_bits, r.table);
  if (!ok) {
    gif_frames_abandon();
    return GIF_WRITE_HEADER;
  }
  return GIF_WRITE_OK;
}

//   21h FFh 0Bh, the 11-byte identifier, 03h 01h, loop count (2 bytes), 00h
int16_t gif_frames_loop(const uint8_t* identifier, uint16_t loop_count) {
  bool ok = gif_put_byte(EXTENSION_INTRODUCER) && gif_put_byte(APPLICATION_LABEL) &&
            gif_put_byte(APPLICATION_ID_SIZE) && gif_write_bytes(identifier, APPLICATION_ID_SIZE) &&
            gif_put_byte(LOOP_SUB_BLOCK_SIZE) && gif_put_byte(LOOP_SUB_BLOCK_ID) &&
            gif_put_word(loop_count) && gif_put_byte(BLOCK_TERMINATOR);
  return ok ? GIF_WRITE_OK : GIF_WRITE_DATA;
}

int16_t gif_frames_add(const GifFrameRequest* request) {
  GifWriterState& w = gif_writer;
  int16_t handle = w.handle;
  std::memset(&w, 0, sizeof w);
  w.handle = handle;
  int16_t code_size = request->code_size;
  if (code_size < MIN_CODE_SIZE) code_size = MIN_CODE_SIZE;
  if (code_size > MAX_CODE_SIZE) code_size = MAX_CODE_SIZE;
  w.request.bits_per_pixel = code_size;
  gif_derive_codes();
  if (!gif_take_first_pixel()) return GIF_WRITE_REQUEST;
  if (!put_graphic_control(*request) || !put_image_descriptor(*request) || !lzw_encode_image() ||
      !gif_put_byte(BLOCK_TERMINATOR))
    return GIF_WRITE_DATA;
  return GIF_WRITE_OK;
}

int16_t gif_frames_end() {
  if (!gif_put_byte(TRAILER)) {
    gif_frames_abandon();
    return GIF_WRITE_DATA;
  }
  int16_t handle = gif_writer.handle;
  gif_writer.handle = platform::NO_HANDLE;
  return platform::dos_close(handle) == 0 ? GIF_WRITE_OK : GIF_WRITE_CLOSE;
}

void gif_frames_abandon() {
  if (gif_writer.handle == platform::NO_HANDLE) return;
  platform::dos_close(gif_writer.handle);
  gif_writer.handle = platform::NO_HANDLE;
}
