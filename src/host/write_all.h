// Writing all of a text to a descriptor, as far as it takes it.
#pragma once

#include <string_view>

namespace host {

// Async-signal-safe: tried again when a signal interrupts it; gives up
// quietly when the descriptor fails (nothing is left to tell).
void write_all(int fd, std::string_view s);

}  // namespace host
