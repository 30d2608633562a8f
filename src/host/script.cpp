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
}  // namespace

std::optional<std::vector<ScriptEvent>> parse_script(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    ScriptEvent e{};
    e.kind = ScriptEvent::move;
    e.line = number;
    bool ok = true;
    if (word == "move") {
      ok = read_int(in, &e.x) && read_int(in, &e.y) && e.x >= 0 && e.y >= 0;
    } else if (word == "press") {
      e.kind = ScriptEvent::press;
    } else if (word == "release") {
      e.kind = ScriptEvent::release;
    } else if (word == "key") {
      e.kind = ScriptEvent::key;
      std::string name;
      ok = static_cast<bool>(in >> name);
      std::optional<pc::KeyCode> code = ok ? pc::key_for_name(name) : std::nullopt;
      ok = code.has_value();
      if (ok) e.code = *code;
    } else if (word == "wait") {
      e.kind = ScriptEvent::wait;
      int ms = 0;
      ok = read_int(in, &ms) && ms >= 0;
      e.ms = static_cast<uint32_t>(ms);
    } else if (word == "break") {
      e.kind = ScriptEvent::brk;
    } else if (word == "shot") {
      e.kind = ScriptEvent::shot;
      ok = static_cast<bool>(in >> e.file);
    } else {
      ok = false;
    }
    std::string extra;
    if (ok && (in >> extra)) ok = false;
    if (!ok) {
      *error = "input script line " + std::to_string(number) + ": cannot read '" + line + "'";
      return std::nullopt;
    }
    events.push_back(e);
  }
  return events;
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
}

void Script::tick() {
  pc::Machine& m = pc::machine();
  // With interrupts disabled the machine defers what comes from outside.
  if (started_ && !finished() && m.interrupts) apply_due(m.clock.now_us());
}

void Script::apply_due(uint64_t now) {
  while (!finished() && now >= due_us_) {
    const ScriptEvent& e = events_[next_++];
    last_us_ = now;
    if (e.kind == ScriptEvent::wait) {
      due_us_ = now + std::max<uint64_t>(uint64_t(e.ms) * 1000, EVENT_SPACING_US);
      continue;
    }
    due_us_ = now + EVENT_SPACING_US;
    apply(e);
  }
}

void Script::apply(const ScriptEvent& e) {
  pc::Machine& m = pc::machine();
  switch (e.kind) {
    case ScriptEvent::move:
      if (m.mouse) m.mouse->move_to(e.x, e.y);
      break;
    case ScriptEvent::press:
      if (m.mouse) m.mouse->set_buttons(m.mouse->buttons() | pc::BUTTON_LEFT);
      break;
    case ScriptEvent::release:
      if (m.mouse) m.mouse->set_buttons(m.mouse->buttons() & ~pc::BUTTON_LEFT);
      break;
    case ScriptEvent::key:
      m.keyboard.push(e.code);
      break;
    case ScriptEvent::brk:
      m.request_break();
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
