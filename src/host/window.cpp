#include "host/window.h"

namespace host {

bool desktop_available() {
  return false;
}

std::unique_ptr<pc::Frontend> open_window(const std::string&, std::string* error) {
  *error = "this build has no window display";
  return nullptr;
}

}  // namespace host
