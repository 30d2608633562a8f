// A terminal of the tests' own that shows SIXEL and kitty images: it answers
// the display's questions as such a terminal would, and puts together what
// the images drawn show (SIXEL read by ImageMagick, kitty's PNG by libpng).
#pragma once
#include <string>
#include <vector>

#include "pc/adapter.h"

namespace terminal_test {

enum class Protocol { sixel, kitty };

// The answers to the display's first questions, as a terminal of `columns`
// x `rows` cells of `cell_width` x `cell_height` pixels speaking `protocol`.
std::string graphics_answers(Protocol protocol, int columns, int rows, int cell_width,
                             int cell_height);

class Canvas {
 public:
  Canvas(int columns, int rows, int cell_width, int cell_height);
  // Follows the output: cursor moves, clears, images. False with a message
  // when an image cannot be read. (ImageMagick reads all of one feed's
  // SIXEL images at once.)
  bool feed(const std::string& output, std::string* error);
  // What the screen shows in a rectangle of its pixels.
  pc::Frame area(int x, int y, int w, int h) const;
  int images = 0;  // drawn so far

 private:
  // What the output does, in order; SIXEL images are read afterwards.
  struct Step {
    enum { clear, image, sixel } kind;
    int row = 0, column = 0;
    pc::Frame frame;
    std::string dcs;
  };
  bool kitty(const std::string& keys, const std::string& payload, std::string* error);
  bool read_sixels(std::vector<Step>& steps, std::string* error);
  void put(const pc::Frame& image, int row, int column);

  int cell_width_, cell_height_;
  pc::Frame screen_;
  int row_ = 0, column_ = 0;
  std::vector<Step> steps_;
  std::string kitty_data_;  // base64 of an image still coming in chunks
};

}  // namespace terminal_test
