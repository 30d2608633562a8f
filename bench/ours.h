// Snipora's side of each figure: its reader, store, dither and writer, run
// inside a virtual PC as the program runs them.
#pragma once
#include <cstdint>
#include <string>

#include "bench/pictures.h"

namespace bench {

// A fresh machine with drive C: at `drive_c`, 32 MB of EMS, and `conv_kb`
// of conventional memory; console and standard output are dropped.
void boot_machine(const std::string& drive_c, uint32_t conv_kb);

// gif_read with a line handler that touches each line: a checksum of the
// pixels touched, or -1 when the reader refused the file.
long ours_decode(const char* dos_name);

enum class StoreKind { conventional, ems, failed };
// Reads the file into the image store as the program does. With `keep` the
// picture stays stored for ours_dither until ours_release.
StoreKind ours_store(const char* dos_name, bool keep);
void ours_dither();
void ours_release();

// gif_write of the picture's pixels; the file's size in bytes, or -1.
long ours_encode(const char* dos_name, const std::string& host_path, const Picture& picture);

}  // namespace bench
