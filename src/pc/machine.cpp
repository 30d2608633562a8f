/*
 * Builds the board and carries the program's service calls, time, input and Ctrl-Break through it.
 * One Machine at a time lives in `current`, and the free functions reach it through machine(), so
 * boot() has to come first. int86() finds its handler in the vector table, which the constructor
 * fills and the program may change. terminate() leaves by an exception that unwinds through the
 * handler and int86(); end_program() is the separate step that closes DOS and frees EMS.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "pc/adapters.h"
#include "pc/bios.h"
#include "pc/ems.h"

namespace pc {

namespace {
std::unique_ptr<Machine> current;

// Paragraphs are 16 bytes: 0xA000 << 4 = 0xA0000, or 640 KB.
constexpr uint32_t RAM_SIZE = uint32_t(CONVENTIONAL_END) << 4;
constexpr uint32_t SYSTEM_ROM = 0xF0000;
constexpr uint32_t SYSTEM_ROM_SIZE = 0x10000;

void dos_service(Regs& r) {
  machine().dos.interrupt(r);
}
void mouse_service(Regs& r) {
  machine().mouse->interrupt(r);
}
void ems_service(Regs& r) {
  machine().ems->interrupt(r);
}
// DOS's own Ctrl-Break handler ends the program.
void default_break(Regs&) {
  machine().terminate(0);
}

Dos::Setup dos_setup(const Config& c) {
  Dos::Setup s;
  s.drive_c = c.drive_c;
  s.spellings = c.spellings;
  s.drives = c.drives;
  s.disk_free = c.disk_free;
  // A KB is 64 paragraphs: 560 KB is 0x8C00 of them, so the arena starts at 0xA000 - 0x8C00 =
  // 0x1400. The cap of 600 KB keeps the start at 0xA00 or above.
  uint32_t paragraphs = std::min(c.conv_kb, CONV_KB_MAX) * 64;
  s.arena_first = static_cast<uint16_t>(CONVENTIONAL_END - paragraphs);
  s.arena_end = CONVENTIONAL_END;
  s.ems_device = c.ems_kb > 0;
  s.standard_output = c.standard_output;
  s.standard_output_is_console = c.standard_output_is_console;
  return s;
}

// An unset sink becomes one that swallows its text, so the console has something to call.
Sink or_discard(const Sink& s) {
  if (s) return s;
  return [](std::string_view) {};
}
}  // namespace

// The whole board, wired in one place.
Machine::Machine(Config c)
    : config(std::move(c)),
      clock(config.machine_time, config.sleep),
      console(or_discard(config.console), config.console_plain),
      dos(dos_setup(config)),
      ram_(zeroed_block(RAM_SIZE)),
      system_rom_(SYSTEM_ROM_SIZE, 0xFF) {
  memory.map(0, RAM_SIZE, ram_.get(), RAM_SIZE, PAGE_READ | PAGE_WRITE);
  // Mapped without PAGE_WRITE, so the program's writes here are dropped and reads give the 0xFF
  // fill.
  memory.map(SYSTEM_ROM, SYSTEM_ROM_SIZE, system_rom_.data(), SYSTEM_ROM_SIZE, PAGE_READ);

  record.claim(ports);
  vectors[INT_VIDEO] = bios_video;
  vectors[INT_SYSTEM] = bios_system;
  vectors[INT_KEYBOARD] = bios_keyboard;
  vectors[INT_CLOCK] = bios_clock;
  vectors[INT_DOS] = dos_service;
  vectors[INT_CTRL_BREAK] = default_break;

  adapter = make_adapter(config.adapter);
  if (adapter) adapter->attach(*this);
  // This goes through the memory map, so RAM has to be mapped by now or the byte would be lost.
  memory.write(BIOS_VIDEO_MODE.linear(), adapter ? adapter->boot_mode() : MODE_COLOUR_TEXT);

  if (config.mouse) {
    mouse = std::make_unique<Mouse>();
    vectors[INT_MOUSE] = mouse_service;
  }
  if (config.ems_kb > 0) {
    // EMS pages are 16 KB: 8192 KB makes 512 pages, and the cap of 32768 KB makes 2048.
    ems = std::make_unique<Ems>(memory, EMS_FRAME_SEGMENT,
                                static_cast<uint16_t>(std::min(config.ems_kb, EMS_KB_MAX) / 16));
    vectors[INT_EMS] = ems_service;
  }
}

Machine::~Machine() = default;

void Machine::say(const std::string& text) {
  console.set_muted(false);
  console.flush();
  console.add_line("snipora machine: " + text);
  // The raw sink from the settings may be unset, unlike the one the console was given.
  if (config.console) config.console("\r\nsnipora machine: " + text + "\r\n");
}

void Machine::terminate(int status) {
  console.flush();
  throw ProgramExit{status};
}

void Machine::end_program() {
  dos.end_process();
  if (ems) {
    for (auto [handle, pages] : ems->allocated()) {
      if (config.diagnostics)
        say("EMS handle " + std::to_string(handle) + " still held " + std::to_string(pages) +
            " pages when the program ended");
      ems->deallocate(handle);
    }
  }
  console.flush();
}

bool Machine::key_waiting() {
  poll_input();
  return keyboard.waiting();
}

KeyCode Machine::wait_key() {
  while (!keyboard.waiting()) poll_input();
  // The loop above ends only with a key in the buffer, which pop() needs.
  return keyboard.pop();
}

// A waiting program polls in a tight loop; in real time a poll that finds
// nothing new now and then lets the host sleep, while a moving pointer is
// answered at once.
void Machine::poll_input() {
  console.flush();
  // An index checked against the current size stays in bounds even if a poll() adds or removes a
  // front end, which could invalidate iterators.
  for (size_t i = 0; i < frontends.size(); ++i) frontends[i]->poll();
  uint64_t seen = input.taken();
  if (seen != input_seen_) {
    input_seen_ = seen;
    clock.busy_poll();
  } else {
    clock.idle_poll();
  }
}

void Machine::remove_frontend(Frontend* f) {
  // The list does not own the front ends; removing one that is not in it changes nothing.
  frontends.erase(std::remove(frontends.begin(), frontends.end(), f), frontends.end());
}

void Machine::notify_display_changed() {
  for (size_t i = 0; i < frontends.size(); ++i) frontends[i]->display_changed();
}

Machine& machine() {
  if (!current) throw std::logic_error("no machine booted");
  return *current;
}

Machine& boot(Config config) {
  // The old machine is gone before the new one is built. Until construction is done machine()
  // throws, and if it fails no machine is booted.
  current.reset();
  current = std::make_unique<Machine>(std::move(config));
  return *current;
}

void shutdown() {
  current.reset();
}
bool booted() {
  return current != nullptr;
}

void Machine::deliver_break() {
  // A break held back here stays pending for a later service call. The in_break test matters
  // because the handler's own service calls come through here again.
  if (!break_pending || !interrupts || in_break) return;
  // Cleared before the handler runs, so a new Ctrl-Break during it is kept for afterwards.
  break_pending = false;
  in_break = true;
  Regs br;
  try {
    if (Handler h = vectors[INT_CTRL_BREAK]) h(br);
  } catch (...) {
    // The default handler leaves by an exception; a flag left set would block later breaks.
    in_break = false;
    throw;
  }
  in_break = false;
}

// A service call: time passes, a pending Ctrl-Break is delivered first, then
// the handler in the vector runs (none: an IRET, registers unchanged).
void int86(uint8_t vector, Regs& r) {
  Machine& m = machine();
  m.clock.charge(SERVICE_COST_US);
  for (size_t i = 0; i < m.frontends.size(); ++i) m.frontends[i]->tick();
  // Int 23h itself is left out, so calling it does not first run the same handler for a pending
  // break.
  if (vector != INT_CTRL_BREAK) m.deliver_break();
  if (Handler h = m.vectors[vector]) h(r);
}

Handler get_vector(uint8_t vector) {
  return machine().vectors[vector];
}
void set_vector(uint8_t vector, Handler h) {
  machine().vectors[vector] = h;
}

uint8_t inp(uint16_t port) {
  Machine& m = machine();
  // The charge comes before the read because a device may answer from the clock, as Mda::status()
  // does.
  m.clock.charge(PORT_COST_US);
  return m.ports.in(port);
}

void outp(uint16_t port, uint8_t value) {
  machine().ports.out(port, value);
}
void cli() {
  machine().interrupts = false;
}
void sti() {
  machine().interrupts = true;
}

}  // namespace pc
