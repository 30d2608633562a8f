#include "host/script.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "host/png.h"
#include "pc/machine.h"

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
}  // namespace

std::optional<std::vector<ScriptEvent>> parse_script(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  std::istringstream lines(text);
  std::string line;
  ScriptEvent e{};
  for (int number = 1; std::getline(lines, line); ++number) {
    Line kind = parse_line(line, number, &e, error);
    if (kind == Line::bad) return std::nullopt;
    if (kind == Line::event) events.push_back(e);
  }
  return events;
}

bool check_script(std::istream& lines, std::string* error) {
  std::string line;
  ScriptEvent e{};
  for (int number = 1; std::getline(lines, line); ++number)
    if (parse_line(line, number, &e, error) == Line::bad) return false;
  return true;
}

Script::Script(std::vector<ScriptEvent> events) : events_(std::move(events)) {
  fetch();
}

Script::Script(std::unique_ptr<std::istream> lines) : lines_(std::move(lines)) {
  fetch();
}

// The event after the one in next_, from the list or the next lines.
void Script::fetch() {
  next_.reset();
  if (!lines_) {
    if (taken_ < events_.size()) next_ = std::move(events_[taken_++]);
    return;
  }
  std::string line;
  ScriptEvent e{};
  while (error_.empty() && std::getline(*lines_, line)) {
    Line kind = parse_line(line, ++line_, &e, &error_);
    if (kind == Line::event) {
      next_ = std::move(e);
      return;
    }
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
  if (started_ && !finished() && m.interrupts) apply_due(m.clock.now_us());
}

void Script::apply_due(uint64_t now) {
  while (!finished() && now >= due_us_) {
    ScriptEvent e = std::move(*next_);
    fetch();
    last_us_ = now;
    due_us_ = now + (e.kind == ScriptEvent::wait
                         ? std::max<uint64_t>(uint64_t(e.ms) * 1000, EVENT_SPACING_US)
                         : EVENT_SPACING_US);
    apply(e);
  }
  if (!error_.empty() && finished()) {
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
        std::fprintf(stderr, "snipora: input script line %d: cannot write %s\n", e.line,
                     e.file.c_str());
      break;
    case ScriptEvent::wait:
      break;
  }
}

}  // namespace host
