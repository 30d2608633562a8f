#include "pc/dos_staging.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// Paths a signal handler removes: plain memory, each published by its flag
// only once written.
struct Slot {
  volatile sig_atomic_t live = 0;
  char path[PATH_MAX];
};
constexpr int SLOTS = 64;
Slot slots[SLOTS];

int claim(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].live) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].live = 1;
    return i;
  }
  return -1;
}

void release(int* slot) {
  if (*slot >= 0) slots[*slot].live = 0;
  *slot = -1;
}

// A name that says what the file is, beside `path`.
std::string beside(const std::string& path, const char* what) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  constexpr size_t BASE_MAX = 200;  // the whole name stays within NAME_MAX
  if (base.size() > BASE_MAX) base.resize(BASE_MAX);
  return dir + "." + base + ".snipora-" + what + "-" + std::to_string(::getpid());
}

// After a rename, the folder's entry reaches the disk too.
void sync_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool exists(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0;
}

}  // namespace

std::string write_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target = real;
  std::free(real);
  return target;
}

void discard_staged_files_now() {
  for (Slot& s : slots)
    if (s.live) ::unlink(s.path);
}

Staging::~Staging() {
  end();
}

Staging::File* Staging::find(const std::string& path) {
  for (size_t i = files_.size(); i-- > 0;)
    if (files_[i].state != State::dropped && files_[i].path == path) return &files_[i];
  return nullptr;
}

int Staging::begin(const std::string& path, int* id) {
  File f;
  f.path = write_target(path);
  if (File* old = find(f.path)) {
    if (old->state == State::placed) forget_earlier(*old);
    discard(*old);
  }
  struct stat st {};
  bool replacing = exists(f.path, &st);
  if (replacing && ::access(f.path.c_str(), W_OK) != 0) return -1;
  f.temp = beside(f.path, "partial");
  f.temp_slot = claim(f.temp);
  int fd = ::open(f.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {  // left by a killed run of the same process id
    ::unlink(f.temp.c_str());
    fd = ::open(f.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    int saved = errno;
    release(&f.temp_slot);
    errno = saved;
    return -1;
  }
  if (replacing) ::fchmod(fd, st.st_mode & 07777);
  *id = static_cast<int>(files_.size());
  files_.push_back(std::move(f));
  return fd;
}

void Staging::mark_short(int id) {
  files_[id].short_write = true;
}

bool Staging::close(int id, int fd) {
  File& f = files_[id];
  if (f.state != State::open) return ::close(fd) == 0;
  if (f.short_write) {
    // Not complete: it waits for the program to delete it or to end.
    f.state = State::held;
    return ::close(fd) == 0;
  }
  bool written = ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || !place(f)) {
    discard(f);
    f.state = State::failed;
    return false;
  }
  return true;
}

bool Staging::place(File& f) {
  struct stat st {};
  if (exists(f.path, &st)) {
    f.earlier = beside(f.path, "earlier");
    f.earlier_slot = claim(f.earlier);
    ::unlink(f.earlier.c_str());
    if (::link(f.path.c_str(), f.earlier.c_str()) != 0) {
      release(&f.earlier_slot);
      f.earlier.clear();
    }
  }
  if (::rename(f.temp.c_str(), f.path.c_str()) != 0) {
    forget_earlier(f);
    return false;
  }
  release(&f.temp_slot);
  sync_folder(f.path);
  f.state = State::placed;
  return true;
}

bool Staging::remove(const std::string& path) {
  File* f = find(write_target(path));
  if (!f) return false;
  if (f->state == State::placed) {
    if (!f->earlier.empty() && ::rename(f->earlier.c_str(), f->path.c_str()) == 0) {
      release(&f->earlier_slot);
      sync_folder(f->path);
    } else {
      forget_earlier(*f);
      ::unlink(f->path.c_str());
    }
  }
  discard(*f);
  return true;
}

std::string Staging::current(const std::string& path) const {
  std::string target = write_target(path);
  for (size_t i = files_.size(); i-- > 0;) {
    const File& f = files_[i];
    if (f.path == target && (f.state == State::open || f.state == State::held)) return f.temp;
  }
  return path;
}

void Staging::discard(File& f) {
  if (f.state == State::open || f.state == State::held) ::unlink(f.temp.c_str());
  release(&f.temp_slot);
  f.state = State::dropped;
}

void Staging::forget_earlier(File& f) {
  if (!f.earlier.empty()) ::unlink(f.earlier.c_str());
  release(&f.earlier_slot);
  f.earlier.clear();
}

void Staging::end() {
  for (File& f : files_) {
    if (f.state == State::held && ::rename(f.temp.c_str(), f.path.c_str()) == 0) {
      release(&f.temp_slot);
      sync_folder(f.path);
      f.state = State::placed;
    }
    forget_earlier(f);
    discard(f);
  }
  files_.clear();
}

}  // namespace pc
