// The input script: mouse, keys, pauses, Ctrl-Break and screenshots, applied
// on machine time so a scripted run is deterministic.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace host {

struct ScriptEvent {
  enum Kind { move, press, release, key, wait, brk, shot } kind;
  int x = 0, y = 0;      // move
  pc::KeyCode code = 0;  // key
  uint32_t ms = 0;       // wait
  std::string file;      // shot
  int line = 0;
};

// Parses a script; nullopt and a message naming the line on an error.
std::optional<std::vector<ScriptEvent>> parse_script(const std::string& text, std::string* error);
// Reads a whole script without keeping it; false and a message naming the
// line on an error.
bool check_script(std::istream& lines, std::string* error);

constexpr uint64_t EVENT_SPACING_US = 10000;
constexpr uint64_t SCRIPT_END_WAIT_US = 5000000;
// Polls in a row that change nothing before machine time skips to the next
// event: more than any pass of the program's loops makes.
constexpr uint32_t QUIET_POLLS = 64;

class Script : public pc::Frontend {
 public:
  explicit Script(std::vector<ScriptEvent> events);
  // Reads the events as they are due, one line at a time.
  explicit Script(std::unique_ptr<std::istream> lines);
  void poll() override;
  void tick() override;
  bool finished() const { return !next_; }

 private:
  void fetch();
  void apply_due(uint64_t now);
  void apply(const ScriptEvent& e);
  void skip_quiet_time(uint64_t now);

  std::vector<ScriptEvent> events_;  // given whole, or empty
  size_t taken_ = 0;
  std::unique_ptr<std::istream> lines_;  // read as used, or null
  int line_ = 0;
  std::optional<ScriptEvent> next_;
  std::string error_;     // a line that could not be read
  bool started_ = false;  // from the program's first look for input
  uint64_t due_us_ = 0;   // when the next event applies
  uint64_t last_us_ = 0;  // when the last event applied
  uint64_t seen_ = 0;     // what the program and its input had changed at the last poll
  uint32_t quiet_polls_ = 0;
};

}  // namespace host
