// The virtual PC: one board wired in one place. The program reaches it only
// through its calling conventions (pc/calls.h); the host builds it, and the
// front ends feed it through `input`.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/adapter.h"
#include "pc/calls.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/frontend.h"
#include "pc/input.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/ports.h"
#include "pc/run_record.h"
#include "pc/view_report.h"

namespace pc {

class Ems;

enum class AdapterKind { vga, ega, cga, hercules, mda, none };

// Where the machine puts its conventional memory and the EMS frame.
constexpr uint16_t CONVENTIONAL_END = 0xA000;  // paragraph after the arena
constexpr uint32_t CONV_KB_MAX = 600;
constexpr uint16_t EMS_FRAME_SEGMENT = 0xD000;
constexpr uint32_t EMS_KB_MAX = 32768;

// The machine settings, as plain values.
struct Config {
  AdapterKind adapter = AdapterKind::vga;
  bool mouse = true;
  bool diagnostics = false;  // say what a real PC would leave unsaid (EMS left held)
  uint32_t ems_kb = 8192;
  uint32_t conv_kb = 560;
  std::string drive_c = ".";           // empty: the host's root, the process's folder current
  std::vector<std::string> spellings;  // see Dos::Setup
  std::vector<std::string> drives;     // see Dos::Setup
  uint64_t disk_free = UINT64_MAX;
  bool machine_time = false;
  HostSleep sleep = nullptr;   // real time only; nullptr: the thread sleeps
  Sink console;                // the text screen's output
  bool console_plain = false;  // the text screen goes to a file or a pipe: no controls
  Sink standard_output;        // DOS handle 1 when redirected
  bool standard_output_is_console = false;
};

// Exit statuses the machine itself gives.
constexpr int EXIT_MACHINE_SETUP = 8;
constexpr int EXIT_SCRIPT_ENDED = 9;

class Machine {
 public:
  explicit Machine(Config config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Ends the program's run with the given status.
  [[noreturn]] void terminate(int status);
  // What DOS does when the program has ended: files closed, leaks reported.
  void end_program();
  // Runs the program's int 23h handler for a pending Ctrl-Break, unless
  // interrupts are off or one runs already; it may end the program.
  void deliver_break();
  // A message from the machine itself (not the program), on a line of its own.
  void say(const std::string& text);

  // Input, as the BIOS and drivers see it. Each poll lets the front ends in.
  bool key_waiting();
  KeyCode wait_key();
  void poll_input();

  void add_frontend(Frontend* f) { frontends.push_back(f); }
  void remove_frontend(Frontend* f);
  void notify_display_changed();

  Config config;
  MemoryMap memory;
  Clock clock;
  Ports ports;
  Console console;
  Keyboard keyboard;
  Dos dos;
  RunRecord record;  // what the host explains the run's end from
  std::unique_ptr<Adapter> adapter;
  std::unique_ptr<Mouse> mouse;
  std::unique_ptr<Ems> ems;
  Input input{*this};  // the front ends' way in
  ViewReportPorts view_report{*this};
  std::array<Handler, 256> vectors{};
  bool interrupts = true;
  std::atomic<bool> break_pending{false};
  bool in_break = false;
  std::vector<Frontend*> frontends;

 private:
  uint64_t input_seen_ = 0;
  ZeroedBlock ram_;
  std::vector<uint8_t> system_rom_;
};

// The machine in use; boot() replaces it with a fresh one.
Machine& machine();
Machine& boot(Config config);
void shutdown();
bool booted();

}  // namespace pc
