/*
 * Makes repeatable test pictures, feeds them to the GIF writer and takes the written file apart
 * again without the writer's help. The writer pulls its pixels through a callback that has no
 * argument, so the values, the read position and the call count are shared state here, and serve
 * must set them before every write. The result can be checked at three levels: the blocks of the
 * file, the single LZW codes, and the pixels as giflib decodes them. expected_pixels gives the
 * values to hold the decoded ones against.
 */
#include "gifwrite/gif_test_support.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <random>

namespace gifwrite_test {

namespace {
std::vector<int16_t> served;
size_t next_value = 0;
size_t calls = 0;

// Calls past the end are counted too and get -1, so after 4 values a fifth call makes source_calls
// return 5.
int16_t serve_next() {
  ++calls;
  if (next_value >= served.size()) return -1;
  return served[next_value++];
}

// GIF does not allow an LZW code size below 2, so one-bit pictures use 2 as well.
int code_size_for(int depth) {
  return depth < 2 ? 2 : depth;
}

constexpr int MAX_CODES = 4096;
}  // namespace

Picture make_picture(uint16_t width, uint16_t height, int16_t depth, Content content,
                     uint32_t seed) {
  Picture p{width, height, depth, {}};
  // Widened first, because the product of two 16-bit sizes can overflow an int.
  p.values.resize(size_t{width} * height);
  const int colours = 1 << depth;
  std::mt19937 random(seed);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // Either noise that the seed fixes, or patches 7 wide and 5 high: at x = 15, y = 6 the sum
      // is 2 + 1 = 3, which one bit of depth turns into 1.
      int v = content == Content::noisy ? static_cast<int>(random() % colours)
                                        : static_cast<int>((x / 7 + y / 5) % colours);
      p.values[y * width + x] = static_cast<int16_t>(v);
    }
  }
  return p;
}

void serve(const std::vector<int16_t>& values) {
  served = values;
  next_value = 0;
  calls = 0;
  gif_set_pixel_source(serve_next);
}

size_t source_calls() {
  return calls;
}

const uint8_t* test_palette() {
  static const std::array<uint8_t, 768> palette = [] {
    std::array<uint8_t, 768> p{};
    // Wraps at 256: entry 36 is 255 and entry 37 is 6. Because 7 is odd, no value repeats within
    // 256 successive bytes.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
  }();
  return palette.data();
}

GifWriteRequest request_for(const Picture& picture, const char* file_name) {
  GifWriteRequest r{};
  r.logical_width = picture.width;
  r.logical_height = picture.height;
  r.image_width = picture.width;
  r.image_height = picture.height;
  r.bits_per_pixel = picture.depth;
  r.pixel_count = uint32_t{picture.width} * picture.height;
  r.palette = test_palette();
  // Only the pointer is kept, so the name must outlive the request.
  r.file_name = file_name;
  if (picture.transparent_index >= 0) {
    r.transparent = 1;
    r.transparent_index = static_cast<uint16_t>(picture.transparent_index);
  }
  return r;
}

int16_t write_picture(const Picture& picture, const char* file_name) {
  serve(picture.values);
  GifWriteRequest r = request_for(picture, file_name);
  return gif_write(&r);
}

GifLayout parse_layout(const std::vector<uint8_t>& file) {
  GifLayout layout;
  if (file.size() < 13) return layout;
  // The table is taken to be present. Size bits of 2 mean 8 colours, so the next block starts at
  // 13 + 24 = 37.
  size_t t = 13 + 3 * (size_t{1} << ((file[10] & 0x07) + 1));
  constexpr size_t CONTROL_SIZE = 8;
  if (file.size() > t + CONTROL_SIZE && file[t] == 0x21) {
    layout.graphic_control.assign(file.begin() + static_cast<long>(t),
                                  file.begin() + static_cast<long>(t + CONTROL_SIZE));
    t += CONTROL_SIZE;
  }
  if (file.size() < t + 11) return layout;
  layout.image_descriptor = t;
  layout.code_size = file[t + 10];
  size_t at = t + 11;
  while (at < file.size() && file[at] != 0) {
    size_t n = file[at];
    // A length that runs past the end stops the parse before raw_blocks and ok are set.
    if (at + 1 + n > file.size()) return layout;
    layout.block_lengths.push_back(n);
    layout.data.insert(layout.data.end(), file.begin() + static_cast<long>(at + 1),
                       file.begin() + static_cast<long>(at + 1 + n));
    at += 1 + n;
  }
  layout.raw_blocks.assign(file.begin() + static_cast<long>(t + 11),
                           file.begin() + static_cast<long>(at));
  const std::string version(file.begin() + 3, file.begin() + 6);
  // The terminator and the trailer must be the last two bytes. The size test comes first and keeps
  // the two reads after it inside the file.
  layout.ok = at + 2 == file.size() && file[at] == 0x00 && file[at + 1] == 0x3B &&
              version == (layout.graphic_control.empty() ? "87a" : "89a");
  return layout;
}

LzwTrace trace_lzw(const std::vector<uint8_t>& data, int code_size) {
  LzwTrace trace;
  const int clear = 1 << code_size;
  const int end = clear + 1;
  std::vector<int> prefix(MAX_CODES, -1);
  std::vector<uint8_t> suffix(MAX_CODES, 0);
  std::vector<uint8_t> first(MAX_CODES, 0);
  for (int c = 0; c < clear; ++c) suffix[c] = first[c] = static_cast<uint8_t>(c);

  auto emit = [&](int code) {
    size_t start = trace.pixels.size();
    // The chain yields the last byte first, so just the part added here is reversed afterwards.
    for (int c = code; c >= 0; c = prefix[c]) trace.pixels.push_back(suffix[c]);
    std::reverse(trace.pixels.begin() + static_cast<long>(start), trace.pixels.end());
  };

  int width = code_size + 1;
  int next = clear + 2;
  int previous = -1;
  size_t bit = 0;
  while (bit + static_cast<size_t>(width) <= data.size() * 8) {
    int code = 0;
    // Least significant bit first: with width 3, the byte 8Ch gives code 4 and then code 1.
    for (int k = 0; k < width; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
    // Width and next free code are noted as they stood when the code was read, before it changes
    // the table.
    trace.codes.push_back({static_cast<uint16_t>(code), width, next});
    if (code == clear) {
      width = code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) {
      trace.ok = true;
      return trace;
    }
    // The first code after a clear must be a root, and it adds no entry.
    if (previous < 0) {
      if (code >= clear) return trace;
      emit(code);
      previous = code;
      continue;
    }
    if (code > next) return trace;
    if (next < MAX_CODES) {
      prefix[next] = previous;
      first[next] = first[previous];
      // A code equal to `next` names the string being defined here, so the entry must exist before
      // emit. With previous 1 and code 6 = next, entry 6 becomes 1, 1.
      suffix[next] = first[code == next ? previous : code];
      ++next;
    }
    emit(code);
    if (next == (1 << width) && width < 12) ++width;
    previous = code;
  }
  return trace;
}

Decoded giflib_decode(const std::string& host_path) {
  Decoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(host_path.c_str(), &error);
  if (!gif) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    // Copied before the file is closed, since closing frees the raster.
    d.pixels.assign(image.RasterBits, image.RasterBits + size_t(d.width) * size_t(d.height));
  }
  DGifCloseFile(gif, &error);
  return d;
}

std::vector<uint8_t> expected_pixels(const Picture& picture) {
  std::vector<uint8_t> out;
  out.reserve(picture.values.size());
  const int clear_code = 1 << code_size_for(picture.depth);
  for (int16_t v : picture.values) {
    int pixel = v & 0xFF;
    // Only values that would collide with the clear code or lie above it are reduced. At depth 1
    // the clear code is 4, so 3 stays 3 while 5 becomes 1.
    if (pixel >= clear_code) pixel &= (1 << picture.depth) - 1;
    out.push_back(static_cast<uint8_t>(pixel));
  }
  return out;
}

}  // namespace gifwrite_test
