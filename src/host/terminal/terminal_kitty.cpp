/*
 * Packs a bitmap into a 1-bit PNG in memory, turns that into base64 and cuts the text into kitty
 * graphics commands. kitty_image drives the steps; png_bytes owns the buffers and libpng
 * structures, while encode makes the writing calls that may jump back on an error.
 */
#include "host/terminal/terminal_kitty.h"

#include <png.h>

#include <algorithm>
#include <vector>

namespace host {

namespace {
constexpr size_t CHUNK = 4096;  // base64 bytes a command carries at most
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int PNG_BIT_DEPTH = 1;

std::string base64(const std::string& in) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes in give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // The uint8_t casts keep a byte of 0x80 or more from being sign-extended over its neighbours.
    uint32_t v =
        uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    // Takes 24 bits six at a time from the top: "Man" is 0x4D616E, digits 19, 22, 5 and 46, so
    // "TWFu".
    for (int s = 18; s >= 0; s -= 6) out += BASE64[(v >> s) & 0x3F];
  }
  // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
  // "TQ==".
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out += BASE64[(v >> 18) & 0x3F];
    out += BASE64[(v >> 12) & 0x3F];
    out += i + 1 < in.size() ? BASE64[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// libpng reports an error by longjmp back here: what the jump would skip
// (the row, the bytes so far) belongs to the caller, so no destructor is
// jumped over.
bool encode(png_structp png, png_infop info, const Bitmap& b, png_byte* row, std::string* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append_to_string, nullptr);
  png_set_compression_level(png, 9);
  // Rows repeat when the picture is enlarged: "up" makes the copies zeros.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, b.width, b.height, PNG_BIT_DEPTH, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  size_t row_bytes = (size_t(b.width) + 7) / 8;
  for (int y = 0; y < b.height; ++y) {
    // The row buffer is reused and pixels are only ORed in, so the previous row's bits must be
    // cleared.
    std::fill(row, row + row_bytes, 0);
    const uint8_t* bits = &b.bits[size_t(y) * b.width];
    // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
    for (int x = 0; x < b.width; ++x)
      if (bits[x]) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

std::string png_bytes(const Bitmap& b) {
  std::string out;
  std::vector<png_byte> row((b.width + 7) / 8);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The info test skips encoding if either libpng structure could not be made; the destroy call
  // accepts null pointers.
  bool encoded = info && encode(png, info, b, row.data(), &out);
  png_destroy_write_struct(&png, &info);
  // After a failure, out may hold part of a file, so an empty string is returned instead.
  return encoded ? out : std::string();
}

std::string kitty_image(const Bitmap& b, uint32_t id, int layer) {
  std::string data = base64(png_bytes(b));
  std::string out;
  // The at == 0 test makes even empty data yield one command. 10000 characters go out as 4096,
  // 4096 and 1808, marked m=1, m=1 and m=0.
  for (size_t at = 0; at < data.size() || at == 0; at += CHUNK) {
    bool more = at + CHUNK < data.size();
    out += "\x1b_G";
    // Only the first command describes the image; the later ones carry just m and more data.
    if (at == 0)
      out += "a=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",z=" + std::to_string(layer) + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, CHUNK);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace host
