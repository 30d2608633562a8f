// The machine settings, read from SNIPORA_* environment variables.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "pc/machine.h"

namespace host {

enum class DisplayKind { window, terminal, none };
enum class ConsoleKind { tty, standard_error };
// How the terminal display draws; automatic asks the terminal.
enum class GraphicsKind { automatic, sixel, kitty, braille };

struct Settings {
  std::optional<DisplayKind> display;  // unset: the best the host offers
  pc::AdapterKind adapter = pc::AdapterKind::vga;
  bool mouse = true;
  bool diagnostics = false;  // the machine's own findings, such as EMS left held
  uint32_t ems_kb = 8192;
  uint32_t conv_kb = 560;
  std::string input;    // the input script, or empty
  std::string drive_c;  // empty: C: is the host's root, the current folder the process's
  uint64_t disk_free = UINT64_MAX;
  std::optional<ConsoleKind> console;
  GraphicsKind graphics = GraphicsKind::automatic;
};

// Reads the settings through `get` (getenv in the program). On a bad value
// returns nullopt and a message that names the setting and what it takes.
// Without SNIPORA_ADAPTER, the command line's adapter switch (its fourth
// argument, or null) brings the card it names.
using EnvReader = const char* (*)(const char* name);
std::optional<Settings> read_settings(EnvReader get, std::string* error,
                                      const char* adapter_switch = nullptr);

const char* adapter_name(pc::AdapterKind kind);

// The card an adapter switch names, as the program reads the switch; nullopt
// when the program would not understand it.
std::optional<pc::AdapterKind> adapter_for_switch(const char* arg);
// Whether the argument is /ALL, read as the program reads it.
bool is_all_switch(const char* arg);
// The third or fourth argument that names an adapter (beside /ALL, in
// either order), or null.
const char* adapter_switch_argument(int argc, char** argv);

}  // namespace host
