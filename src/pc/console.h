// The PC's text screen, bound to the host terminal: code page 437 shown as
// Unicode, and the screen controls as the terminal's own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/calls.h"

namespace pc {

using Sink = std::function<void(std::string_view)>;

// The Unicode character that code page 437 shows for a byte.
std::string cp437_to_utf8(uint8_t c);
// Text of code page 437 for a stream (a pipe, a file, a terminal of its
// own): bytes from 80h as the characters the console shows; ASCII, its
// controls included, as it is, for the reader to obey.
std::string cp437_stream_to_utf8(std::string_view bytes);

// A line of the text screen as a stream would have it.
struct ScreenLine {
  std::string text;
  bool over_return = false;  // begun over what a carriage return left: a status line
};

class Console {
 public:
  // `plain` for a file or a pipe: text and line ends only, each status line
  // on a line of its own, and no terminal controls.
  explicit Console(Sink sink, bool plain = false) : sink_(std::move(sink)), plain_(plain) {}
  void teletype(uint8_t c);
  // Characters at the cursor without moving it (int 10h AH=09h).
  void write_repeated(uint8_t c, uint16_t count);
  void clear_screen();
  void set_cursor(int row, int column);
  int row() const { return row_; }
  int column() const { return column_; }
  // While graphics are shown nothing reaches the terminal.
  void set_muted(bool muted) { muted_ = muted; }
  void flush();
  // What was written since the screen was last cleared, whether or not it
  // reached the terminal: each line written over after a carriage return is
  // a line of its own, as plain text has it. The latest lines only.
  std::vector<ScreenLine> lines() const;
  // A line the machine showed itself.
  void add_line(const std::string& text);

 private:
  void emit(std::string_view s);
  void log_glyph(const std::string& glyph);
  void log_new_line(bool over_return);
  Sink sink_;
  std::string pending_;
  int row_ = 0;
  int column_ = 0;
  bool muted_ = false;
  bool plain_ = false;
  bool line_ended_ = false;  // plain: a carriage return left a line to end before more text
  struct LoggedLine {
    std::vector<std::string> cells;
    bool over_return = false;
  };
  std::vector<LoggedLine> log_;
  size_t log_column_ = 0;
  bool log_returned_ = false;  // the next glyph begins a line over the last
};

}  // namespace pc
