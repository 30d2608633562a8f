// The terminal display: the adapter's frame as SIXEL or kitty images, or in
// braille cells, mouse reports and keys from the terminal.
#pragma once
#include <memory>
#include <string>

#include "host/settings.h"
#include "pc/frontend.h"

namespace host {

// True when standard input and output are a terminal.
bool terminal_available();
// nullptr and a message when it cannot be had.
std::unique_ptr<pc::Frontend> open_terminal(GraphicsKind graphics, std::string* error);

}  // namespace host
