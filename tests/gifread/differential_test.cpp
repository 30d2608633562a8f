// The reader against its earlier self (tests/gifread/reference): thousands of
// seeded files, valid, cut short, damaged or made of random codes and bytes,
// must give the same handler calls with the same lines, the same messages
// and the same results from both. The earlier reader stays as it was taken;
// what the reader changed on purpose since is told here, in `expected`.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gifread/gif_builder.h"
#include "gifread/gifread.h"
#include "reference/reference_gifread.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace gif_test {
namespace {

struct Aborted {};

// Every handler call, with the reader's state it may look at, as text.
template <typename Image>
struct Tape {
  static inline Image* image = nullptr;
  static inline std::string out;
  static inline bool throwing = false;
  static inline int images = 0;  // calls only an image makes: start, error

  static void state() {
    out += "@" + std::to_string(image->width) + "x" + std::to_string(image->height) + "+" +
           std::to_string(image->left) + "+" + std::to_string(image->top) + "i" +
           std::to_string(image->interlaced) + "s" + std::to_string(image->screen_width) + "x" +
           std::to_string(image->screen_height) + "b" + std::to_string(image->background) + " ";
  }
  static void palette(int16_t count, const uint8_t* colours) {
    out += "P" + std::to_string(count) + (colours == image->palette ? "" : "!") + ":";
    out.append(reinterpret_cast<const char*>(colours), 3 * size_t(count));
    out += " ";
  }
  static void start(int16_t background) {
    ++images;
    out += "S" + std::to_string(background);
    state();
  }
  static void line() {
    out += "L" + std::to_string(image->row) + "," + std::to_string(image->column) + ":";
    out.append(reinterpret_cast<const char*>(image->line), image->width);
    out += " ";
  }
  static void error(const char* message) {
    ++images;
    out += std::string("E") + message + " ";
    if (throwing) throw Aborted{};
  }
  static void done() {
    out += "D";
    state();
  }
};

using Ours = Tape<GifImageState>;
using Theirs = Tape<reference_gif::GifImageState>;

std::string read_ours(bool throwing) {
  Ours::image = &gif_image;
  Ours::out.clear();
  Ours::throwing = throwing;
  gif_set_palette_handler(Ours::palette);
  gif_set_image_start_handler(Ours::start);
  gif_set_line_handler(Ours::line);
  gif_set_error_handler(Ours::error);
  gif_set_image_done_handler(Ours::done);
  try {
    Ours::out += "R" + std::to_string(gif_read("T.GIF"));
  } catch (const Aborted&) {
    Ours::out += "A";
  }
  return Ours::out;
}

std::string read_theirs(bool throwing) {
  namespace r = reference_gif;
  Theirs::image = &r::gif_image;
  Theirs::out.clear();
  Theirs::images = 0;
  Theirs::throwing = throwing;
  r::gif_set_palette_handler(Theirs::palette);
  r::gif_set_image_start_handler(Theirs::start);
  r::gif_set_line_handler(Theirs::line);
  r::gif_set_error_handler(Theirs::error);
  r::gif_set_image_done_handler(Theirs::done);
  try {
    Theirs::out += "R" + std::to_string(r::gif_read("T.GIF"));
  } catch (const Aborted&) {
    Theirs::out += "A";
  }
  return Theirs::out;
}

using Bytes = std::vector<uint8_t>;

int append_to(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// The LZW data giflib makes of the pixels: the packed codes, out of their
// sub-blocks.
Bytes giflib_codes(int width, int height, int bits, const Bytes& pixels) {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, append_to, &error);
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  EGifPutScreenDesc(gif, width, height, bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  Bytes copy = pixels;
  for (int y = 0; y < height; ++y) EGifPutLine(gif, copy.data() + size_t(y) * width, width);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  // Header, screen, table, descriptor, code size; then the sub-blocks.
  size_t at = 6 + 7 + 3 * (size_t{1} << bits) + 10 + 1;
  Bytes codes;
  while (at < file.size() && file[at] != 0) {
    size_t n = file[at];
    codes.insert(codes.end(), file.begin() + long(at) + 1, file.begin() + long(at + 1 + n));
    at += 1 + n;
  }
  return codes;
}

struct Maker {
  std::mt19937 rng;
  explicit Maker(uint32_t seed) : rng(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  Bytes pixels(int count, int bits) {
    Bytes p(static_cast<size_t>(count));
    int colours = 1 << bits;
    int style = pick(0, 3);
    int run = pick(100, 20000);
    for (int i = 0; i < count; ++i) {
      if (style == 3) p[size_t(i)] = uint8_t((i / run) % colours);         // long strings
      if (style == 0) p[size_t(i)] = uint8_t(pick(0, colours - 1));        // noise
      if (style == 1) p[size_t(i)] = uint8_t((i / pick(1, 9)) % colours);  // runs
      if (style == 2)
        p[size_t(i)] = uint8_t(i > 0 && chance(80) ? p[size_t(i - 1)] : pick(0, colours - 1));
    }
    return p;
  }

  // The data in sub-blocks of random lengths.
  std::vector<Bytes> blocks(const Bytes& data) {
    std::vector<Bytes> out;
    int most = pick(1, 3) == 1 ? pick(1, 8) : 255;
    for (size_t at = 0; at < data.size();) {
      size_t n = std::min(data.size() - at, size_t(pick(1, most)));
      out.emplace_back(data.begin() + long(at), data.begin() + long(at + n));
      at += n;
    }
    return out;
  }

  Bytes random_bytes(int count) {
    Bytes b(static_cast<size_t>(count));
    for (auto& x : b) x = uint8_t(pick(0, 255));
    return b;
  }

  // Codes drawn from what could come next, now and then one that could not,
  // a clear code or the end code; long enough to fill the table. In a
  // staircase each code is the one being defined, a byte longer than the last.
  Codes random_codes(uint8_t code_size, int count) {
    std::vector<uint16_t> values;
    int clear = 1 << code_size;
    int next = clear + 2;
    bool after_clear = true;
    bool staircase = chance(30);
    for (int i = 0; i < count; ++i) {
      int v = pick(0, std::min(next, 4095));
      if (staircase && !after_clear && next < 4096 && chance(97)) v = next;
      if (chance(1)) v = clear;
      if (after_clear && chance(70)) v = pick(0, clear - 1);
      if (chance(1)) v = pick(0, 4095);
      values.push_back(uint16_t(v));
      if (!after_clear) next = std::min(next + 1, 4096);
      after_clear = v == clear;
      if (after_clear) next = clear + 2;
    }
    return counted_codes(code_size, values, chance(70));
  }

  // One image's descriptor and data.
  void image(GifBuilder& gif) {
    int bits = pick(1, 8);
    int width = chance(5) ? pick(0, 3) : pick(1, 70);
    int height = chance(5) ? pick(0, 2) : pick(1, 40);
    if (chance(5)) width = pick(200, 700);
    bool interlaced = chance(30);
    // The descriptor may claim another size than the data was made for.
    int data_w = chance(15) ? pick(1, 70) : std::max(width, 1);
    int data_h = chance(15) ? pick(1, 40) : std::max(height, 1);
    gif.image(uint16_t(width), uint16_t(height), chance(30) ? uint8_t(pick(1, 8)) : 0, interlaced);
    uint8_t code_size = uint8_t(std::max(bits, 2));
    Bytes data;
    switch (pick(0, 9)) {
      case 0:
        data = random_bytes(pick(0, 400));
        break;
      case 1:
        data = pack_codes(code_size, random_codes(code_size, pick(1, 6000)));
        break;
      default:
        data = giflib_codes(data_w, data_h, bits, pixels(data_w * data_h, bits));
    }
    if (chance(20) && !data.empty()) data.resize(size_t(pick(0, int(data.size()) - 1)));
    for (int flips = chance(25) ? pick(1, 4) : 0; flips > 0 && !data.empty(); --flips)
      data[size_t(pick(0, int(data.size()) - 1))] ^= uint8_t(1 << pick(0, 7));
    if (chance(10)) {
      Bytes more = random_bytes(pick(1, 50));
      data.insert(data.end(), more.begin(), more.end());
    }
    if (chance(8)) code_size = uint8_t(pick(0, 13));
    gif.data_blocks(code_size, blocks(data));
  }

  Bytes file() {
    GifBuilder gif;
    gif.header().screen(uint16_t(pick(0, 100)), uint16_t(pick(0, 100)), uint8_t(pick(0, 8)),
                        uint8_t(pick(0, 255)));
    for (int images = pick(1, 3); images > 0; --images) {
      if (chance(20)) gif.extension(0xF9, {{4, 0, 0, 0, 0}});
      image(gif);
    }
    if (chance(80)) gif.trailer();
    Bytes& b = gif.bytes;
    if (chance(15)) b.resize(size_t(pick(0, int(b.size()))));
    if (chance(5)) b[size_t(pick(0, int(b.size()) - 1))] = uint8_t(pick(0, 255));
    return b;
  }
};

// The earlier reader's tape as today's reader must give it. Since then a file
// that ends before its first image is no GIF: its screen descriptor and table
// are not reported when they are cut short, and the result is NOT_GIF. Every
// file made here has an image, so one with none seen was cut or damaged.
std::string expected(std::string theirs, const Bytes& file) {
  const std::string ok = "R" + std::to_string(reference_gif::GIF_READ_OK);
  if (Theirs::images > 0 || theirs.size() < ok.size() ||
      theirs.compare(theirs.size() - ok.size(), ok.size(), ok) != 0)
    return theirs;
  theirs.resize(theirs.size() - ok.size());
  size_t header = 13;
  if (file.size() > 10 && (file[10] & 0x80)) header += 3 * (size_t{2} << (file[10] & 7));
  if (file.size() < header) theirs.clear();
  return theirs + "R" + std::to_string(GIF_READ_NOT_GIF);
}

TEST(GifReadDifferential, SameCallsLinesMessagesAndResultsAsTheEarlierReader) {
  testing_support::TempDir dir;
  testing_support::TestMachine tm(testing_support::test_config(dir.path()));
  constexpr uint32_t FILES = 3000;
  for (uint32_t seed = 1; seed <= FILES; ++seed) {
    Maker maker(seed);
    Bytes file = maker.file();
    testing_support::write_file(dir.file("T.GIF"), file);
    bool throwing = maker.chance(20);
    std::string theirs = expected(read_theirs(throwing), file);
    std::string ours = read_ours(throwing);
    if (ours == theirs) continue;
    size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    FAIL() << "seed " << seed << ", " << file.size() << " bytes: the readers part at byte " << at
           << " of their tapes\n  ours:   " << ours.substr(from, 120)
           << "\n  theirs: " << theirs.substr(from, 120)
           << "\n  theirs ends: " << theirs.substr(theirs.size() < 40 ? 0 : theirs.size() - 40);
  }
}

}  // namespace
}  // namespace gif_test
