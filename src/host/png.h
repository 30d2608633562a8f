// Screenshots: an adapter's frame as a PNG file, at the adapter's own resolution.
#pragma once
#include <string>

#include "pc/adapter.h"

namespace host {

// Lit pixels white, dark ones black. False when the file cannot be written.
bool write_png(const pc::Frame& frame, const std::string& path);
// Reads a PNG written by write_png back into a frame (for tests and tools).
bool read_png(const std::string& path, pc::Frame* frame);

}  // namespace host
