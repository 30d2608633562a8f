// A small terminal of the tests' own: enough of one to read back what the
// terminal display drew (cursor moves, clears, the alternate screen, modes).
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace terminal_test {

class Screen {
 public:
  Screen(int columns, int rows);
  void feed(std::string_view bytes);
  // One row as text, one UTF-8 character a cell.
  std::string row(int r) const;
  bool mode(int private_mode) const { return modes_.count(private_mode) != 0; }
  bool alternate() const { return alternate_; }

 private:
  using Grid = std::vector<std::vector<std::string>>;
  Grid blank() const;
  Grid& grid() { return alternate_ ? alt_ : normal_; }
  void control(char prefix, const std::string& params, char final);
  void put(const std::string& glyph);

  int columns_, rows_;
  Grid normal_, alt_;
  bool alternate_ = false;
  int row_ = 0, column_ = 0;
  std::set<int> modes_;
  std::string partial_;  // an escape sequence or UTF-8 character cut off
};

}  // namespace terminal_test
