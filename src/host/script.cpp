#include "host/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/alternate_screen.h"
#include "host/png.h"
#include "pc/machine.h"
#include "platform/runtime.h"

namespace host {

namespace {
bool read_int(std::istringstream& in, int* v) {
  return static_cast<bool>(in >> *v);
}

enum class Line { event, blank, bad };

Line parse_line(const std::string& text, int number, ScriptEvent* e, std::string* error) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos || text[first] == '#') return Line::blank;
  std::string line = text.substr(0, text.find('#'));
  std::istringstream in(line);
  std::string word;
  if (!(in >> word)) return Line::blank;
  *e = ScriptEvent{};
  e->kind = ScriptEvent::move;
  e->line = number;
  bool ok = true;
  if (word == "move") {
    ok = read_int(in, &e->x) && read_int(in, &e->y) && e->x >= 0 && e->y >= 0;
  } else if (word == "press") {
    e->kind = ScriptEvent::press;
  } else if (word == "release") {
    e->kind = ScriptEvent::release;
  } else if (word == "key") {
    e->kind = ScriptEvent::key;
    std::string name;
    ok = static_cast<bool>(in >> name);
    std::optional<pc::KeyCode> code = ok ? pc::key_for_name(name) : std::nullopt;
    ok = code.has_value();
    if (ok) e->code = *code;
  } else if (word == "wait") {
    e->kind = ScriptEvent::wait;
    int ms = 0;
    ok = read_int(in, &ms) && ms >= 0;
    e->ms = static_cast<uint32_t>(ms);
  } else if (word == "select") {
    e->kind = ScriptEvent::select;
    ok = read_int(in, &e->x) && read_int(in, &e->y) && read_int(in, &e->x1) &&
         read_int(in, &e->y1) && e->x >= 0 && e->y >= 0 && e->x1 >= 0 && e->y1 >= 0;
  } else if (word == "break") {
    e->kind = ScriptEvent::brk;
  } else if (word == "shot") {
    e->kind = ScriptEvent::shot;
    ok = static_cast<bool>(in >> e->file);
  } else {
    ok = false;
  }
  std::string extra;
  if (ok && (in >> extra)) ok = false;
  if (ok) return Line::event;
  *error = "input script line " + std::to_string(number) + ": cannot read '" + line + "'";
  return Line::bad;
}

// A line's first bytes, quoted, with what does not print as \xNN.
std::string quoted_prefix(const std::string& text) {
  constexpr size_t SHOWN = 40;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < SHOWN; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += std::isprint(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out + (text.size() > SHOWN ? "...'" : "'");
}

}  // namespace

int open_script(const std::string& path, std::string* error) {
  // Not blocking: a pipe nobody writes to yet opens at once, and its reads
  // wait in poll, where they can time out.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) *error = "cannot read the input script " + path + " (" + std::strerror(errno) + ")";
  return fd;
}

ScriptReader::ScriptReader(int fd) : fd_(fd) {}

ScriptReader::~ScriptReader() {
  if (fd_ >= 0) ::close(fd_);
}

ScriptReader::Next ScriptReader::next_line(std::string* line, std::string* error) {
  constexpr size_t CHUNK = 4096;
  for (;;) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos || (eof_ && !buffer_.empty())) {
      ++line_;
      if (end == std::string::npos) end = buffer_.size();
      if (end > SCRIPT_LINE_MAX) break;
      line->assign(buffer_, 0, end);
      buffer_.erase(0, end + 1);
      return Next::event;
    }
    if (eof_) return Next::ended;
    if (buffer_.size() > SCRIPT_LINE_MAX) {
      ++line_;
      break;
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, SCRIPT_SILENCE_MS);
    if (ready < 0 && errno == EINTR) return Next::later;
    if (ready == 0) {
      eof_ = true;  // a writer gone silent: the script is used up
      continue;
    }
    char chunk[CHUNK];
    ssize_t n = ready < 0 ? -1 : ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EAGAIN && errno != EINTR) {
      *error = "input script line " + std::to_string(line_ + 1) + ": cannot be read (" +
               std::strerror(errno) + ")";
      return Next::bad;
    }
  }
  *error = "input script line " + std::to_string(line_) + ": longer than " +
           std::to_string(SCRIPT_LINE_MAX) + " bytes, starting " + quoted_prefix(buffer_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  return Next::bad;
}

ScriptReader::Next ScriptReader::next(ScriptEvent* e, std::string* error) {
  std::string line;
  for (;;) {
    Next got = next_line(&line, error);
    if (got != Next::event) return got;
    switch (parse_line(line, line_, e, error)) {
      case Line::event:
        return Next::event;
      case Line::bad:
        return Next::bad;
      case Line::blank:
        break;
    }
  }
}

bool check_script(const std::string& path, std::string* error) {
  // A pipe is not opened twice: its writer would lose its reader.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  int fd = open_script(path, error);
  if (fd < 0) return false;
  ScriptReader lines(fd);
  ScriptEvent e{};
  ScriptReader::Next got;
  while ((got = lines.next(&e, error)) == ScriptReader::Next::event) {
  }
  return got != ScriptReader::Next::bad;
}

Script::Script(int fd) : lines_(fd) {}

// The event after the one in next_, once the program looks for input.
void Script::fetch() {
  next_.reset();
  ScriptEvent e{};
  switch (lines_.next(&e, &error_)) {
    case ScriptReader::Next::event:
      next_ = std::move(e);
      break;
    case ScriptReader::Next::later:
      break;
    case ScriptReader::Next::ended:
    case ScriptReader::Next::bad:
      more_ = false;
      break;
  }
}

void Script::poll() {
  pc::Machine& m = pc::machine();
  uint64_t now = m.clock.now_us();
  if (!started_) {
    // The script's clock starts when the program first looks for input, so
    // nothing is typed or clicked before the picture is there to take it.
    started_ = true;
    due_us_ = now + EVENT_SPACING_US;
    last_us_ = now;
  }
  if (!next_ && more_) fetch();
  drive_selection(now);
  apply_due(now);
  if (finished() && now - last_us_ >= SCRIPT_END_WAIT_US) {
    m.say("the input script has ended and the program is still waiting for input");
    m.terminate(pc::EXIT_SCRIPT_ENDED);
  }
  skip_quiet_time(now);
}

// A program that only looks for input, again and again with nothing
// changing, does the same whether it looks a hundred times or a million: the
// machine's clock moves on to the next event at once, so a long wait costs
// no real time.
void Script::skip_quiet_time(uint64_t now) {
  pc::Machine& m = pc::machine();
  uint64_t seen = m.memory.generation + m.input.taken();
  if (seen != seen_ || m.break_pending) {
    seen_ = seen;
    quiet_polls_ = 0;
    return;
  }
  if (++quiet_polls_ < QUIET_POLLS) return;
  quiet_polls_ = 0;
  uint64_t next = finished() ? last_us_ + SCRIPT_END_WAIT_US : due_us_;
  if (next > now) m.clock.charge(next - now);
}

void Script::tick() {
  pc::Machine& m = pc::machine();
  // With interrupts disabled the machine defers what comes from outside.
  if (started_ && next_ && m.interrupts) apply_due(m.clock.now_us());
}

// A select event runs to its release before the next event is due.
void Script::drive_selection(uint64_t now) {
  if (!selecting_) return;
  pc::Machine& m = pc::machine();
  SelectDrive::Step step = selecting_->step(m);
  if (step == SelectDrive::Step::busy) return;
  std::string size = selecting_->picture_size();
  selecting_.reset();
  last_us_ = now;
  due_us_ = now + EVENT_SPACING_US;
  if (step == SelectDrive::Step::outside) {
    m.say("input script: the rectangle of a select event is not wholly inside the picture, " +
          size);
    m.terminate(platform::EXIT_NOT_SAVED);
  }
  if (step == SelectDrive::Step::stuck) {
    m.say("input script: the program stopped answering a select event");
    m.terminate(pc::EXIT_MACHINE_SETUP);
  }
}

void Script::apply_due(uint64_t now) {
  while (next_ && !selecting_ && now >= due_us_) {
    ScriptEvent e = std::move(*next_);
    fetch();
    last_us_ = now;
    due_us_ = now + (e.kind == ScriptEvent::wait
                         ? std::max<uint64_t>(uint64_t(e.ms) * 1000, EVENT_SPACING_US)
                         : EVENT_SPACING_US);
    apply(e);
  }
  if (!error_.empty() && !next_) {
    // A script read as it runs may hold a mistake the check before could
    // not see (a pipe, or a file changed since).
    pc::Machine& m = pc::machine();
    m.say(error_);
    m.terminate(pc::EXIT_MACHINE_SETUP);
  }
}

void Script::apply(const ScriptEvent& e) {
  pc::Machine& m = pc::machine();
  switch (e.kind) {
    case ScriptEvent::move:
      m.input.point_at(e.x, e.y);
      break;
    case ScriptEvent::press:
    case ScriptEvent::release:
      m.input.set_button(pc::BUTTON_LEFT, e.kind == ScriptEvent::press);
      break;
    case ScriptEvent::key:
      m.input.key(e.code);
      break;
    case ScriptEvent::brk:
      m.input.ctrl_break();
      break;
    case ScriptEvent::shot:
      if (!m.adapter || !write_png(m.adapter->render(), e.file))
        host_line("snipora: input script line " + std::to_string(e.line) + ": cannot write " +
                  e.file);
      break;
    case ScriptEvent::select:
      selecting_.emplace(PictureRect{e.x, e.y, e.x1, e.y1});
      break;
    case ScriptEvent::wait:
      break;
  }
}

}  // namespace host
