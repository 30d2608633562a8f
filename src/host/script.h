// The input script: mouse, keys, pauses, Ctrl-Break and screenshots, applied
// on machine time so a scripted run is deterministic.
#pragma once
#include <cstdint>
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

constexpr uint64_t EVENT_SPACING_US = 10000;
constexpr uint64_t SCRIPT_END_WAIT_US = 5000000;

class Script : public pc::Frontend {
 public:
  explicit Script(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
  void poll() override;
  void tick() override;
  bool finished() const { return next_ == events_.size(); }

 private:
  void apply_due(uint64_t now);
  void apply(const ScriptEvent& e);

  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
  bool started_ = false;  // from the program's first look for input
  uint64_t due_us_ = 0;   // when the next event applies
  uint64_t last_us_ = 0;  // when the last event applied
};

}  // namespace host
