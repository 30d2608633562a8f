// The input script: mouse, keys, pauses, Ctrl-Break and screenshots, applied
// on machine time so a scripted run is deterministic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/select_drive.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace host {

struct ScriptEvent {
  enum Kind { move, press, release, key, wait, brk, shot, select } kind;
  int x = 0, y = 0;      // move; select's first corner
  int x1 = 0, y1 = 0;    // select's far corner
  pc::KeyCode code = 0;  // key
  uint32_t ms = 0;       // wait
  std::string file;      // shot
  int line = 0;
};

// The longest line a script may have: far more than any event, and all the
// memory a script's reading takes.
constexpr size_t SCRIPT_LINE_MAX = 4096;
// How long a script that is a pipe may keep silent before it counts as used
// up, in real time.
constexpr int SCRIPT_SILENCE_MS = 5000;

// The input script named `path`, opened for ScriptReader; -1 and a message
// when it cannot be.
int open_script(const std::string& path, std::string* error);

// The events of a script, one line at a time as they are asked for, from a
// file, a pipe or a device.
class ScriptReader {
 public:
  explicit ScriptReader(int fd);  // owns fd
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  enum class Next { event, later, ended, bad };
  // `later`: a signal came while a pipe kept silent. `bad`: a line that
  // cannot be read, and a message naming it.
  Next next(ScriptEvent* e, std::string* error);

 private:
  Next next_line(std::string* line, std::string* error);

  int fd_;
  std::string buffer_;  // read and not yet taken: at most one line and a read
  int line_ = 0;
  bool eof_ = false;
};

// Reads a whole script that is a file without keeping it, before the run;
// false and a message naming the line on an error. A pipe or a device
// passes: it is read once, as it is used.
bool check_script(const std::string& path, std::string* error);

constexpr uint64_t EVENT_SPACING_US = 10000;
constexpr uint64_t SCRIPT_END_WAIT_US = 5000000;
// Polls in a row that change nothing before machine time skips to the next
// event: more than any pass of the program's loops makes.
constexpr uint32_t QUIET_POLLS = 64;

class Script : public pc::Frontend {
 public:
  // Reads the events as they are due.
  explicit Script(int fd);  // owns fd
  void poll() override;
  void tick() override;
  bool finished() const { return !next_ && !more_ && !selecting_; }

 private:
  void fetch();
  void apply_due(uint64_t now);
  void apply(const ScriptEvent& e);
  void skip_quiet_time(uint64_t now);
  void drive_selection(uint64_t now);

  ScriptReader lines_;
  bool more_ = true;  // the reader may have more events
  std::optional<ScriptEvent> next_;
  std::optional<SelectDrive> selecting_;  // a select event under way; later events wait
  std::string error_;                     // a line that could not be read
  bool started_ = false;                  // from the program's first look for input
  uint64_t due_us_ = 0;                   // when the next event applies
  uint64_t last_us_ = 0;                  // when the last event applied
  uint64_t seen_ = 0;  // what the program and its input had changed at the last poll
  uint32_t quiet_polls_ = 0;
};

}  // namespace host
