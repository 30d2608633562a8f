/*
 * Builds one Settings value from SNIPORA_ variables and an optional adapter switch. A variable
 * that is set is checked against a table of words, a number range or the host's file system, and
 * one that is not set keeps the value Settings starts with. The first bad value ends the reading
 * with a message and no settings. The tables hold enum values as ints, so that one lookup serves
 * them all and read_settings casts the result back.
 */
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace host {

namespace {

struct Choice {
  const char* name;
  int value;
};

constexpr Choice DISPLAYS[] = {{"window", int(DisplayKind::window)},
                               {"terminal", int(DisplayKind::terminal)},
                               {"none", int(DisplayKind::none)}};
constexpr Choice ADAPTERS[] = {
    {"vga", int(pc::AdapterKind::vga)}, {"ega", int(pc::AdapterKind::ega)},
    {"cga", int(pc::AdapterKind::cga)}, {"hercules", int(pc::AdapterKind::hercules)},
    {"mda", int(pc::AdapterKind::mda)}, {"none", int(pc::AdapterKind::none)}};
constexpr Choice SWITCH[] = {{"on", 1}, {"off", 0}};
constexpr Choice SWITCH_OR_DIGIT[] = {{"on", 1}, {"off", 0}, {"1", 1}, {"0", 0}};
constexpr Choice CONSOLES[] = {{"tty", int(ConsoleKind::tty)},
                               {"stderr", int(ConsoleKind::standard_error)}};
constexpr Choice GRAPHICS[] = {{"auto", int(GraphicsKind::automatic)},
                               {"sixel", int(GraphicsKind::sixel)},
                               {"kitty", int(GraphicsKind::kitty)},
                               {"braille", int(GraphicsKind::braille)}};

// N comes from the table itself, so a new row needs no count changed. On failure *out is left
// alone and *error lists the table's names in order.
template <size_t N>
bool choose(const char* setting, const char* text, const Choice (&choices)[N], int* out,
            std::string* error) {
  for (const Choice& c : choices) {
    // The match is exact and minds case: "vga" is found, while "VGA" or an empty text is refused.
    if (std::string(text) == c.name) {
      *out = c.value;
      return true;
    }
  }
  std::string names;
  for (const Choice& c : choices) names += std::string(names.empty() ? "" : ", ") + c.name;
  *error = std::string(setting) + " must be one of " + names + " (not '" + text + "')";
  return false;
}

bool number(const char* setting, const char* text, uint64_t max, uint64_t* out,
            std::string* error) {
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // The first character must be a digit because strtoull itself would skip spaces, take a sign and
  // read an empty text as 0. The *end test refuses "64k", where reading stops at the k.
  if (*text < '0' || *text > '9' || *end != 0 || errno == ERANGE || v > max) {
    *error = std::string(setting) + " must be a whole number from 0 to " + std::to_string(max) +
             " (not '" + text + "')";
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

// Read as the program reads it: the first four characters, upper-cased.
std::optional<pc::AdapterKind> adapter_for_switch(const char* arg) {
  constexpr std::pair<const char*, pc::AdapterKind> SWITCHES[] = {
      {"/CGA", pc::AdapterKind::cga},
      {"/EGA", pc::AdapterKind::ega},
      {"/VGA", pc::AdapterKind::vga},
      {"/HER", pc::AdapterKind::hercules}};
  std::string first_four;
  // Stops at the terminator, so a shorter argument is not read past its end. "/hercules" becomes
  // "/HER" and matches; "/vg" matches nothing. The cast is needed because toupper is undefined for
  // negative char values.
  for (int i = 0; i < 4 && arg[i] != 0; ++i)
    first_four += static_cast<char>(std::toupper(static_cast<unsigned char>(arg[i])));
  for (auto [name, kind] : SWITCHES)
    if (first_four == name) return kind;
  return std::nullopt;
}

bool is_all_switch(const char* arg) {
  std::string first_four;
  for (int i = 0; i < 4 && arg[i] != 0; ++i)
    first_four += static_cast<char>(std::toupper(static_cast<unsigned char>(arg[i])));
  // Letters after the fourth character do not count, so "/allow" passes too.
  return first_four == "/ALL";
}

const char* adapter_switch_argument(int argc, char** argv) {
  // Looks at argv[3] and argv[4] only, and the first match wins. The pointer returned is argv's
  // own, not a copy.
  for (int i = 3; i < argc && i <= 4; ++i)
    if (adapter_for_switch(argv[i])) return argv[i];
  return nullptr;
}

// Uses the same table that reads SNIPORA_ADAPTER, so a name given here is one the setting accepts.
const char* adapter_name(pc::AdapterKind kind) {
  for (const Choice& c : ADAPTERS)
    if (c.value == int(kind)) return c.name;
  return "?";
}

std::optional<Settings> read_settings(EnvReader get, std::string* error,
                                      const char* adapter_switch) {
  Settings s;
  int choice = 0;
  uint64_t n = 0;
  if (const char* v = get("SNIPORA_DISPLAY")) {
    if (!choose("SNIPORA_DISPLAY", v, DISPLAYS, &choice, error)) return std::nullopt;
    s.display = DisplayKind(choice);
  }
  if (const char* v = get("SNIPORA_ADAPTER")) {
    if (!choose("SNIPORA_ADAPTER", v, ADAPTERS, &choice, error)) return std::nullopt;
    s.adapter = pc::AdapterKind(choice);
  } else if (adapter_switch) {
    // Reached only when SNIPORA_ADAPTER is not set: the variable wins over the switch, and a bad
    // value in it fails even beside a good switch. A switch that names no adapter keeps the
    // default.
    s.adapter = adapter_for_switch(adapter_switch).value_or(s.adapter);
  }
  if (const char* v = get("SNIPORA_MOUSE")) {
    if (!choose("SNIPORA_MOUSE", v, SWITCH, &choice, error)) return std::nullopt;
    s.mouse = choice != 0;
  }
  if (const char* v = get("SNIPORA_DIAGNOSTICS")) {
    if (!choose("SNIPORA_DIAGNOSTICS", v, SWITCH_OR_DIGIT, &choice, error)) return std::nullopt;
    s.diagnostics = choice != 0;
  }
  if (const char* v = get("SNIPORA_EMS_KB")) {
    if (!number("SNIPORA_EMS_KB", v, pc::EMS_KB_MAX, &n, error)) return std::nullopt;
    s.ems_kb = static_cast<uint32_t>(n);
  }
  if (const char* v = get("SNIPORA_CONV_KB")) {
    if (!number("SNIPORA_CONV_KB", v, pc::CONV_KB_MAX, &n, error)) return std::nullopt;
    s.conv_kb = static_cast<uint32_t>(n);
  }
  if (const char* v = get("SNIPORA_INPUT")) {
    struct stat st {};
    // A folder can pass the access test, so stat is needed to refuse it. A pipe or device is let
    // through.
    if (::access(v, R_OK) != 0 || ::stat(v, &st) != 0 || S_ISDIR(st.st_mode)) {
      *error = std::string("SNIPORA_INPUT names no readable file ('") + v + "')";
      return std::nullopt;
    }
    s.input = v;
  }
  if (const char* v = get("SNIPORA_DRIVE_C")) {
    struct stat st {};
    if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = std::string("SNIPORA_DRIVE_C names no folder ('") + v + "')";
      return std::nullopt;
    }
    s.drive_c = v;
  }
  if (const char* v = get("SNIPORA_DISK_FREE")) {
    // The largest 64-bit value is refused, so disk_free can never be set to it from here.
    if (!number("SNIPORA_DISK_FREE", v, UINT64_MAX - 1, &n, error)) return std::nullopt;
    s.disk_free = n;
  }
  if (const char* v = get("SNIPORA_CONSOLE")) {
    if (!choose("SNIPORA_CONSOLE", v, CONSOLES, &choice, error)) return std::nullopt;
    s.console = ConsoleKind(choice);
  }
  if (const char* v = get("SNIPORA_GRAPHICS")) {
    if (!choose("SNIPORA_GRAPHICS", v, GRAPHICS, &choice, error)) return std::nullopt;
    s.graphics = GraphicsKind(choice);
  }
  return s;
}

}  // namespace host
