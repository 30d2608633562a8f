/*
 * Replays a terminal's output into a pixel buffer, and makes the replies a graphics terminal gives
 * when asked what it can do. Canvas::feed walks the escape sequences and queues clears and images
 * as steps, each image with the cursor cell it was sent at; kitty images are decoded as they come,
 * SIXEL ones together after the walk. Only then are the steps painted in their order, so that a
 * later clear or image covers an earlier one. The cursor and a half-received kitty image carry
 * over from one feed to the next.
 */
#include "terminal/graphics_terminal.h"

#include <cstdlib>
#include <string_view>

#include "host/png.h"
#include "support/temp_dir.h"

namespace terminal_test {

namespace {
constexpr char ESC = 0x1B;
constexpr char ST[] = "\x1b\\";

// Shifts six bits a character into v and takes a byte off whenever eight are there: "TW" is 19 and
// 22, v = 1238 with 12 bits, and 1238 >> 4 = 77 is "M". Padding and other foreign characters are
// skipped, and left-over bits under a byte are dropped.
std::string base64_decode(std::string_view in) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : in) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) continue;
    v = (v << 6) | uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

// The value of one name in a list such as "a=T,f=100": "f" gives "100". The "=" is part of the
// comparison, so a longer name with the same start does not match; a missing name gives an empty
// string.
std::string key(const std::string& keys, const std::string& name) {
  size_t at = 0;
  while (at < keys.size()) {
    size_t end = keys.find(',', at);
    if (end == std::string::npos) end = keys.size();
    std::string_view kv(keys.data() + at, end - at);
    if (kv.substr(0, name.size() + 1) == name + "=") return std::string(kv.substr(name.size() + 1));
    at = end + 1;
  }
  return "";
}
}  // namespace

std::string graphics_answers(Protocol protocol, int columns, int rows, int cell_width,
                             int cell_height) {
  std::string kitty = protocol == Protocol::kitty ? "\x1b_Gi=31;OK\x1b\\" : "";
  // Both size reports put the height before the width: 200 x 62 cells of 8 x 16 give 4;992;1600
  // and 6;16;8. The 4 among the attributes is what stands for SIXEL.
  return kitty + "\x1b[4;" + std::to_string(rows * cell_height) + ";" +
         std::to_string(columns * cell_width) + "t\x1b[6;" + std::to_string(cell_height) + ";" +
         std::to_string(cell_width) + "t" +
         (protocol == Protocol::sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
}

Canvas::Canvas(int columns, int rows, int cell_width, int cell_height)
    : cell_width_(cell_width), cell_height_(cell_height) {
  screen_.width = static_cast<uint16_t>(columns * cell_width);
  screen_.height = static_cast<uint16_t>(rows * cell_height);
  screen_.pixels.assign(size_t(screen_.width) * screen_.height, 0);
}

bool Canvas::feed(const std::string& s, std::string* error) {
  size_t i = 0;
  while ((i = s.find(ESC, i)) != std::string::npos && i + 1 < s.size()) {
    char kind = s[i + 1];
    if (kind == 'P' || kind == '_') {
      size_t end = s.find(ST, i);
      if (end == std::string::npos) return true;
      std::string body = s.substr(i, end + 2 - i);
      // Kept raw with the cursor as it is now, since later moves change row_ and column_ before
      // the image is read.
      if (kind == 'P') steps_.push_back({Step::sixel, row_, column_, {}, body});
      if (kind == '_' && body.size() > 3 && body[2] == 'G') {
        size_t semi = body.find(';');
        // Cuts off the three bytes ahead of the keys and the two of the terminator. In a 17-byte
        // body with keys "a=T,m=1" and payload "QUJD" the semicolon is at 10: the keys are 7 long,
        // the payload 17 - 2 - 10 - 1 = 4.
        std::string keys = body.substr(3, (semi == std::string::npos ? body.size() - 2 : semi) - 3);
        std::string payload =
            semi == std::string::npos ? "" : body.substr(semi + 1, body.size() - 2 - semi - 1);
        if (!kitty(keys, payload, error)) return false;
      }
      i = end + 2;
      continue;
    }
    if (kind != '[') {
      i += 2;
      continue;
    }
    // Parameters run up to the first byte from 0x40 to 0x7E, which names the command.
    size_t j = i + 2;
    while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
    if (j == s.size()) return true;
    std::string params = s.substr(i + 2, j - i - 2);
    if (s[j] == 'H') {
      // Parameters left out count as 1, so a bare H goes to the top-left cell; the terminal counts
      // from 1, the canvas from 0.
      int r = 1, c = 1;
      std::sscanf(params.c_str(), "%d;%d", &r, &c);
      row_ = r - 1;
      column_ = c - 1;
    } else if (s[j] == 'J' && params == "2") {
      steps_.push_back({Step::clear, 0, 0, {}, {}});
    }
    i = j + 1;
  }
  // The queue is emptied before the SIXEL images are read, so a failure there leaves no steps to
  // be painted by the next feed.
  std::vector<Step> steps = std::move(steps_);
  steps_.clear();
  if (!read_sixels(steps, error)) return false;
  for (const Step& step : steps) {
    if (step.kind == Step::clear)
      std::fill(screen_.pixels.begin(), screen_.pixels.end(), 0);
    else
      put(step.frame, step.row, step.column);
  }
  return true;
}

bool Canvas::read_sixels(std::vector<Step>& steps, std::string* error) {
  testing_support::TempDir dir;
  std::string command = "convert";
  int n = 0;
  for (const Step& step : steps) {
    if (step.kind != Step::sixel) continue;
    // Files are numbered in step order; the second loop counts again from 0 in the same order to
    // match each output with its step.
    std::string name = dir.file(std::to_string(n++) + ".six");
    testing_support::write_file(name, std::vector<uint8_t>(step.dcs.begin(), step.dcs.end()));
    command += " sixel:" + name;
  }
  if (n == 0) return true;
  command += " +adjoin png:" + dir.file("out-%d.png") + " 2>" + dir.file("err");
  if (std::system(command.c_str()) != 0) {
    *error = "ImageMagick cannot read the SIXEL images";
    return false;
  }
  n = 0;
  for (Step& step : steps) {
    if (step.kind != Step::sixel) continue;
    pc::Frame image;
    std::string name = dir.file("out-" + std::to_string(n++) + ".png");
    // ImageMagick keeps every row a sixel drew, past the raster attributes'
    // height too, as a terminal that draws whole bands shows them: what the
    // last band fills below the image is on the screen.
    int w = 0, h = 0;
    // The width must agree exactly, the height only at least: an image 100 high takes 17 bands of
    // six rows and may be read as 102.
    size_t at = step.dcs.find('"');
    if (!host::read_png(name, &image) || at == std::string::npos ||
        std::sscanf(step.dcs.c_str() + at, "\"1;1;%d;%d", &w, &h) != 2 || w != image.width ||
        h > image.height) {
      *error = "a SIXEL image unread or without its size: " + step.dcs.substr(0, 80);
      return false;
    }
    step.kind = Step::image;
    step.frame = std::move(image);
  }
  return true;
}

bool Canvas::kitty(const std::string& keys, const std::string& payload, std::string* error) {
  if (key(keys, "a") == "q") return true;  // the display asking
  if (key(keys, "a") == "d") {
    steps_.push_back({Step::clear, 0, 0, {}, {}});
    return true;
  }
  // Chunks are joined as base64 and decoded only when one comes without m=1. The image then goes
  // where the cursor is at that last chunk.
  kitty_data_ += payload;
  if (key(keys, "m") == "1") return true;
  std::string png = base64_decode(kitty_data_);
  kitty_data_.clear();
  testing_support::TempDir dir;
  testing_support::write_file(dir.file("in.png"), std::vector<uint8_t>(png.begin(), png.end()));
  pc::Frame image;
  if (!host::read_png(dir.file("in.png"), &image)) {
    *error = "libpng cannot read a kitty image";
    return false;
  }
  steps_.push_back({Step::image, row_, column_, std::move(image), {}});
  return true;
}

// Overwrites what is there, colour 0 included, and clips at the right and bottom edges.
void Canvas::put(const pc::Frame& image, int row, int column) {
  ++images;
  int x0 = column * cell_width_, y0 = row * cell_height_;
  for (int y = 0; y < image.height && y0 + y < screen_.height; ++y)
    for (int x = 0; x < image.width && x0 + x < screen_.width; ++x)
      screen_.pixels[size_t(y0 + y) * screen_.width + x0 + x] = image.at(x, y);
}

pc::Frame Canvas::area(int x, int y, int w, int h) const {
  pc::Frame f;
  f.width = static_cast<uint16_t>(w);
  f.height = static_cast<uint16_t>(h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) f.pixels.push_back(screen_.at(x + c, y + r));
  return f;
}

}  // namespace terminal_test
