// giflib, the peer that every figure is compared with.
#pragma once
#include <cstdint>
#include <string>

#include "bench/pictures.h"

namespace bench {

// Writes the picture with EGifPutLine, interlaced when asked (rows then go
// out in the four-pass order); the file's size in bytes, or -1.
long giflib_encode(const std::string& path, const Picture& picture, bool interlaced = false);
// Decodes the whole file with DGifSlurp; a checksum of the pixels touched
// (one a row), or -1 when giflib refuses the file.
long giflib_decode(const std::string& path);

}  // namespace bench
