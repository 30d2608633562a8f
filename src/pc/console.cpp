/*
 * Sends the program's text output two ways: as UTF-8 to a sink, and into a log of recent lines
 * that lines() returns. The sink's text gathers in pending_ until flush, with ANSI sequences for
 * cursor moves and erasing unless plain_ is set, when only text and line feeds go out. Muting
 * stops the sink's text but not the log. The log keeps its own column, apart from the screen's
 * row_ and column_.
 */
#include "pc/console.h"

#include <algorithm>

namespace pc {

namespace {
// Code page 437, 80h to FFh.
constexpr const char* CP437_HIGH[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};
// The screen's own lines and some: a status line's writes over writes.
constexpr size_t LOG_LINES_MAX = 64;
// 01h to 1Fh as glyphs, for the few that are printed rather than obeyed.
constexpr const char* CP437_LOW[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                       "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                       "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
}  // namespace

std::string cp437_to_utf8(uint8_t c) {
  if (c >= 0x80) return CP437_HIGH[c - 0x80];
  if (c < 0x20) return CP437_LOW[c];
  if (c == 0x7F) return "⌂";
  return std::string(1, static_cast<char>(c));
}

// Unlike cp437_to_utf8, leaves bytes below 80h as they are, so line ends and other controls still
// act. No glyph in the table takes more than three bytes, hence the reserve.
std::string cp437_stream_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    auto c = static_cast<uint8_t>(ch);
    if (c >= 0x80)
      out += CP437_HIGH[c - 0x80];
    else
      out += ch;
  }
  return out;
}

// Text emitted while muted is dropped, not held for later.
void Console::emit(std::string_view s) {
  if (muted_) return;
  pending_.append(s);
  if (pending_.size() >= 256) flush();
}

void Console::flush() {
  if (pending_.empty()) return;
  sink_(pending_);
  pending_.clear();
}

void Console::teletype(uint8_t c) {
  // The line feed owed after a carriage return waits for the next character: "50%\r60%" comes out
  // on two lines, while "50%\r\n" gets a single line feed.
  if (plain_ && c != '\r' && c != '\n' && line_ended_) {
    line_ended_ = false;
    emit("\n");
  }
  switch (c) {
    case '\r':
      log_column_ = 0;
      // Whether the line is being overwritten is settled by the next glyph, in log_glyph; a line
      // feed clears the flag.
      log_returned_ = true;
      // Plain: what follows a carriage return goes on a line of its own.
      line_ended_ = plain_ && (column_ > 0 || line_ended_);
      column_ = 0;
      if (!plain_) emit("\r");
      break;
    case '\n':
      log_new_line(false);
      // On the last row the row stays put, as the screen scrolls instead.
      if (row_ < TEXT_ROWS - 1) ++row_;
      line_ended_ = false;
      emit("\n");
      break;
    case '\b':
      if (log_column_ > 0) --log_column_;
      if (column_ > 0) {
        --column_;
        if (!plain_) emit("\b");
      }
      break;
    case 0x07:  // bell
      break;
    default:
      log_glyph(cp437_to_utf8(c));
      emit(cp437_to_utf8(c));
      if (++column_ >= TEXT_COLUMNS) {
        column_ = 0;
        if (row_ < TEXT_ROWS - 1) ++row_;
        emit(plain_ ? "\n" : "\r\n");
      }
  }
}

void Console::write_repeated(uint8_t c, uint16_t count) {
  if (count == 0) return;
  int room = TEXT_COLUMNS - column_;
  if (!log_.empty()) {
    std::vector<std::string>& cells = log_.back().cells;
    size_t end = log_column_ + std::min<size_t>(count, room);
    // Blanks reaching the line's end erase it: at column 70 the room is 10, so 10 or more spaces
    // cut the logged line there.
    if (c == ' ' && count >= room)
      cells.resize(std::min(cells.size(), log_column_));
    else
      for (size_t i = log_column_; i < end; ++i) {
        if (i >= cells.size()) cells.resize(i + 1, " ");
        cells[i] = cp437_to_utf8(c);
      }
  }
  if (plain_) return;  // drawn over what is there: a stream cannot
  if (c == ' ' && count >= room) {
    emit("\x1b[K");  // blanks to the end of the line
    return;
  }
  int n = count < room ? count : room;
  std::string s;
  for (int i = 0; i < n; ++i) s += cp437_to_utf8(c);
  // Moves the terminal's cursor back over the n glyphs, since this service leaves the cursor where
  // it was.
  s += "\x1b[" + std::to_string(n) + "D";
  emit(s);
}

void Console::log_new_line(bool over_return) {
  // At the limit the oldest line makes way for the new one.
  if (log_.size() == LOG_LINES_MAX) log_.erase(log_.begin());
  log_.push_back({{}, over_return});
  log_column_ = 0;
  log_returned_ = false;
}

void Console::log_glyph(const std::string& glyph) {
  if (log_.empty()) log_new_line(false);
  // The first glyph after a carriage return overwrites the line. A blank or empty one is reused;
  // otherwise a new line begins, so the log keeps both the old text and what replaced it.
  if (log_returned_) {
    bool blank = std::all_of(log_.back().cells.begin(), log_.back().cells.end(),
                             [](const std::string& g) { return g == " "; });
    if (blank) {
      log_.back() = {{}, true};
      log_returned_ = false;
    } else {
      log_new_line(true);
    }
  }
  std::vector<std::string>& cells = log_.back().cells;
  if (log_column_ >= cells.size()) cells.resize(log_column_ + 1, " ");
  cells[log_column_++] = glyph;
  if (log_column_ >= size_t(TEXT_COLUMNS)) log_new_line(false);
}

std::vector<ScreenLine> Console::lines() const {
  std::vector<ScreenLine> out;
  for (const LoggedLine& line : log_) {
    std::string text;
    for (const std::string& g : line.cells) text += g;
    // For a line of blanks find_last_not_of gives npos, and adding 1 wraps to 0, so the whole text
    // goes.
    text.erase(text.find_last_not_of(' ') + 1);
    out.push_back({text, line.over_return});
  }
  while (!out.empty() && out.back().text.empty()) out.pop_back();
  return out;
}

void Console::add_line(const std::string& text) {
  log_new_line(true);
  // The whole text sits in one cell; the fresh line after it keeps later glyphs from landing in
  // it.
  log_.back().cells.assign(1, text);
  log_new_line(false);
}

void Console::clear_screen() {
  log_.clear();
  log_column_ = 0;
  log_returned_ = false;
  // A plain stream cannot be cleared, so an unfinished line is ended before the next character
  // instead.
  if (plain_ && column_ > 0) line_ended_ = true;
  row_ = column_ = 0;
  if (!plain_) emit("\x1b[H\x1b[2J");
}

void Console::set_cursor(int row, int column) {
  // A place off the screen is ignored and the cursor stays.
  if (row < 0 || row >= TEXT_ROWS || column < 0 || column >= TEXT_COLUMNS) return;
  row_ = row;
  column_ = column;
  // ANSI counts from 1: row 0, column 0 is sent as 1;1.
  if (!plain_) emit("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
}

}  // namespace pc
