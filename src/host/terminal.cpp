/*
 * Turns down the terminal display, so callers must do without.
 */
#include "host/terminal.h"

namespace host {

bool terminal_available() {
  return false;
}

// `error` must not be null.
std::unique_ptr<pc::Frontend> open_terminal(std::string* error) {
  *error = "this build has no terminal display";
  return nullptr;
}

}  // namespace host
