// The terminal display: the adapter's frame in braille cells, mouse reports
// and keys from the terminal.
#pragma once
#include <memory>
#include <string>

#include "pc/frontend.h"

namespace host {

// True when standard input and output are a terminal.
bool terminal_available();
// nullptr and a message when it cannot be had.
std::unique_ptr<pc::Frontend> open_terminal(std::string* error);

}  // namespace host
