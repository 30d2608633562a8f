/*
 * Turns the bytes written to a terminal into a grid of cells that a test reads back row by row.
 * feed() cuts the stream into glyphs, control characters and escape sequences, and hands glyphs to
 * put() and CSI sequences to control(). Both write to the grid now in use, normal or alternate,
 * through one shared cursor. What a call leaves unfinished waits in partial_ and goes ahead of the
 * next call's bytes.
 */
#include "terminal/screen.h"

#include <algorithm>
#include <cstdlib>

namespace terminal_test {

namespace {
constexpr int MODE_ALTERNATE_SCREEN = 1049;

// The list is never empty: "" gives {0} and "5;" gives {5, 0}, so control() may read p[0]
// unchecked.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> v;
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    if (end == std::string::npos) end = params.size();
    v.push_back(std::atoi(params.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return v;
}

size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}
}  // namespace

Screen::Screen(int columns, int rows) : columns_(columns), rows_(rows) {
  normal_ = alt_ = blank();
}

Screen::Grid Screen::blank() const {
  return Grid(rows_, std::vector<std::string>(columns_, " "));
}

std::string Screen::row(int r) const {
  std::string s;
  for (const std::string& g : (alternate_ ? alt_ : normal_)[r]) s += g;
  return s;
}

void Screen::put(const std::string& glyph) {
  // Wrapping waits for the next glyph: after the last cell column_ equals columns_, so filling the
  // bottom row does not scroll yet.
  if (column_ >= columns_) {
    column_ = 0;
    ++row_;
  }
  if (row_ >= rows_) {
    grid().erase(grid().begin());
    grid().push_back(std::vector<std::string>(columns_, " "));
    row_ = rows_ - 1;
  }
  grid()[row_][column_++] = glyph;
}

void Screen::feed(std::string_view bytes) {
  std::string s = partial_ + std::string(bytes);
  partial_.clear();
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      // Each break in this branch leaves i on the ESC, so the whole sequence is kept and parsed
      // again with the next bytes.
      if (i + 1 >= s.size()) break;
      if (s[i + 1] == 'P' || s[i + 1] == '_') {  // an image (SIXEL, kitty): not text
        size_t end = s.find("\x1b\\", i + 2);
        if (end == std::string::npos) break;
        i = end + 2;
        continue;
      }
      if (s[i + 1] != '[') {
        i += 2;
        continue;
      }
      size_t j = i + 2;
      char prefix = 0;
      if (j < s.size() && (s[j] == '?' || s[j] == '<' || s[j] == '>')) prefix = s[j++];
      size_t start = j;
      while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
             static_cast<unsigned char>(s[j]) <= 0x3F)
        ++j;
      size_t end = j;
      while (j < s.size() && s[j] == '$') ++j;
      if (j >= s.size()) break;
      control(prefix, s.substr(start, end - start), s[j]);
      i = j + 1;
    } else if (b == '\r') {
      column_ = 0;
      ++i;
    } else if (b == '\n') {
      if (++row_ >= rows_) {
        grid().erase(grid().begin());
        grid().push_back(std::vector<std::string>(columns_, " "));
        row_ = rows_ - 1;
      }
      ++i;
    } else if (b == '\b') {
      column_ = std::max(column_ - 1, 0);
      ++i;
    } else if (b < 0x20) {
      ++i;
    } else {
      size_t n = utf8_length(b);
      if (i + n > s.size()) break;
      put(s.substr(i, n));
      i += n;
    }
  }
  partial_ = s.substr(i);
}

void Screen::control(char prefix, const std::string& params, char final) {
  std::vector<int> p = numbers(params);
  if (prefix == '?') {
    for (int m : p) {
      if (final == 'h') modes_.insert(m);
      if (final == 'l') modes_.erase(m);
      if (m == MODE_ALTERNATE_SCREEN && final == 'h' && !alternate_) {
        alternate_ = true;
        // Each entry starts blank; a second 'h' while already alternate keeps the picture.
        alt_ = blank();
      }
      if (m == MODE_ALTERNATE_SCREEN && final == 'l') alternate_ = false;
    }
    return;
  }
  if (prefix) return;
  switch (final) {
    case 'H':
      // Parameters count from 1, and a missing or zero one means 1: "5;10" gives row 4, column 9.
      row_ = std::clamp((p.size() > 0 && p[0] ? p[0] : 1) - 1, 0, rows_ - 1);
      column_ = std::clamp((p.size() > 1 && p[1] ? p[1] : 1) - 1, 0, columns_ - 1);
      break;
    case 'J':
      if (p[0] == 2) grid() = blank();
      break;
    case 'K':
      // With column_ at columns_, after a full row, this clears nothing.
      for (int c = column_; c < columns_; ++c) grid()[row_][c].assign(1, ' ');
      break;
    case 'D':
      column_ = std::max(column_ - std::max(p[0], 1), 0);
      break;
    case 'C':
      column_ = std::min(column_ + std::max(p[0], 1), columns_ - 1);
      break;
    default:
      break;
  }
}

}  // namespace terminal_test
