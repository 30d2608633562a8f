/*
 * Repeats write after partial writes, dropping from the view what each took, until it is empty.
 */
#include "host/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace host
