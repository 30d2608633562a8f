// The window display (SDL2): the adapter's frame on a desktop, mouse and
// keys from the window.
#pragma once
#include <memory>
#include <string>

#include "pc/frontend.h"

namespace host {

// True when a desktop can show a window here.
bool desktop_available();
// The window display, opened when the adapter enters graphics; nullptr and
// a message when it cannot be had.
std::unique_ptr<pc::Frontend> open_window(const std::string& title, std::string* error);

}  // namespace host
