#include "pc/dos_staging.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/host_path.h"

namespace pc {

namespace {

// Paths a signal handler removes, or renames back to `back` when set. The
// handler may run on any thread: each path is published by its flag's
// release store only once written.
struct Slot {
  std::atomic<bool> live{false};
  std::atomic<bool> restore{false};
  char path[PATH_MAX];
  char back[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free);
constexpr int SLOTS = 64;
Slot slots[SLOTS];

int claim(const std::string& path) {
  if (path.size() >= sizeof slots[0].path) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    if (slots[i].live.load(std::memory_order_relaxed)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].restore.store(false, std::memory_order_relaxed);
    slots[i].live.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

// From now on a signal renames the slot's file back to `to`, or (with an
// empty `to`) removes it again. False when there is no slot or `to` does
// not fit: a signal would not bring the file back.
bool restore_to(int slot, const std::string& to) {
  if (slot < 0 || to.size() >= sizeof slots[slot].back) return false;
  if (!to.empty()) std::memcpy(slots[slot].back, to.c_str(), to.size() + 1);
  slots[slot].restore.store(!to.empty(), std::memory_order_release);
  return true;
}

void release(int* slot) {
  if (*slot >= 0) slots[*slot].live.store(false, std::memory_order_release);
  *slot = -1;
}

// An interrupted fsync is tried again, unless a Ctrl-Break waits: then the
// save gives way to it. 0 or the errno.
int flush_to_disk(int fd, bool (*interrupted)()) {
  while (::fsync(fd) != 0)
    if (errno != EINTR || (interrupted && interrupted())) return errno;
  return 0;
}

// Linux lets the descriptor go even when close is interrupted: never again.
int close_descriptor(int fd) {
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// A name that says what the file is, beside `path`; a later `attempt`
// gives another when that one is taken.
std::string beside(const std::string& path, const char* what, int attempt) {
  PathParts parts = split_path(path);
  constexpr size_t BASE_MAX = 200;  // the whole name stays within NAME_MAX
  if (parts.name.size() > BASE_MAX) parts.name.resize(BASE_MAX);
  // A bare name stays bare.
  std::string folder = path.find('/') == std::string::npos ? "" : parts.folder;
  std::string name = "." + parts.name + ".snipora-" + what + "-" + std::to_string(::getpid());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return join_path(folder, name);
}

// A file under one of the staging's names may be someone's only copy (left
// by a killed run whose process number came round again): names are taken
// only where nothing is, and never cleared.
constexpr int NAMES_MAX = 100;

// Renames `from` to `to` where nothing is at `to`.
int move_to_free_name(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system that cannot refuse to replace: looked at first.
  if (exists(to, Links::not_followed)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

// After a rename, the folder's entry reaches the disk too.
void sync_folder(const std::string& path) {
  int fd = ::open(split_path(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  flush_to_disk(fd, nullptr);  // the file is in place: a Ctrl-Break changes nothing now
  close_descriptor(fd);
}

// A sticky folder lets only the owner of a file, or of the folder, replace
// it: the rename at the end would fail, and a kept earlier link of it could
// not be removed again.
bool sticky_forbids(const std::string& path, const struct stat& file) {
  uid_t me = ::geteuid();
  if (me == 0 || file.st_uid == me) return false;
  struct stat folder {};
  return ::stat(split_path(path).folder.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
         folder.st_uid != me;
}

}  // namespace

std::string write_target(const std::string& path) {
  constexpr int HOPS_MAX = 40;  // as the kernel's own limit
  std::string at = path;
  char to[PATH_MAX];
  for (int hop = 0; hop < HOPS_MAX; ++hop) {
    ssize_t n = ::readlink(at.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<size_t>(n) == sizeof to) break;  // not a link
    std::string next(to, static_cast<size_t>(n));
    // A relative link is relative to its own folder; a bare name stays bare.
    if (next[0] != '/' && at.find('/') != std::string::npos)
      next = join_path(split_path(at).folder, next);
    at = next;
  }
  return at;
}

void discard_staged_files_now() {
  for (Slot& s : slots) {
    if (!s.live.load(std::memory_order_acquire)) continue;
    if (s.restore.load(std::memory_order_acquire))
      ::rename(s.path, s.back);
    else
      ::unlink(s.path);
  }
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
  bool replacing = ::lstat(f.path.c_str(), &st) == 0;
  if (replacing) {
    // A pipe, a device, a folder or a loop of links is never
    // replaced by a file.
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      return -1;
    }
    if (::access(f.path.c_str(), W_OK) != 0) return -1;
    if (sticky_forbids(f.path, st)) {
      errno = EPERM;
      return -1;
    }
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < NAMES_MAX; ++attempt) {
    f.temp = beside(f.path, "partial", attempt);
    fd = ::open(f.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  // Claimed once made: a signal before that leaves an empty file at most.
  f.temp_slot = claim(f.temp);
  if (replacing) {
    // The earlier file's owner and group too, where we may give them (root
    // saving over another user's file); a failure leaves them ours.
    int owned = ::fchown(fd, st.st_uid, st.st_gid);
    (void)owned;
    ::fchmod(fd, st.st_mode & 07777);
  }
  *id = static_cast<int>(files_.size());
  files_.push_back(std::move(f));
  return fd;
}

void Staging::mark_short(int id) {
  files_[id].short_write = true;
}

bool Staging::close(int id, int fd, bool (*interrupted)(), bool* at_place) {
  File& f = files_[id];
  *at_place = false;
  auto closed = [fd] {
    errno = close_descriptor(fd);
    return errno == 0;
  };
  if (f.state != State::open) return closed();
  if (f.short_write) {
    // Not complete: it waits for the program to delete it or to end.
    f.state = State::held;
    return closed();
  }
  int error = flush_to_disk(fd, interrupted);
  int close_error = close_descriptor(fd);
  if (error == 0) error = close_error;
  if (error == 0 && !place(f)) {
    error = errno;
    *at_place = true;
  }
  if (error != 0) {
    discard(f);
    f.state = State::failed;
    errno = error;
    return false;
  }
  return true;
}

// The earlier file stays reachable under another name until the program
// ends: a second link to it, or where the file system has no hard links,
// the file itself moved aside (it goes back if the new one cannot follow).
bool Staging::keep_earlier(File& f) {
  int error = EEXIST;
  for (int attempt = 0; attempt < NAMES_MAX && error == EEXIST; ++attempt) {
    f.earlier = beside(f.path, "earlier", attempt);
    if (::link(f.path.c_str(), f.earlier.c_str()) == 0) {
      f.earlier_slot = claim(f.earlier);
      return true;
    }
    if (errno == EEXIST) continue;
    // Moved aside only where a signal would bring it back.
    f.earlier_slot = claim(f.earlier);
    error = ENAMETOOLONG;
    if (restore_to(f.earlier_slot, f.path)) {
      if (move_to_free_name(f.path, f.earlier) == 0) {
        f.earlier_moved = true;
        return true;
      }
      error = errno;
    }
    release(&f.earlier_slot);
  }
  f.earlier.clear();
  errno = error;
  return false;
}

bool Staging::place(File& f) {
  struct stat st {};
  if (::lstat(f.path.c_str(), &st) == 0) {
    // Something else may have taken the name since the create.
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    if (!keep_earlier(f)) return false;
  }
  if (::rename(f.temp.c_str(), f.path.c_str()) != 0) {
    int error = errno;
    if (f.earlier_moved) {
      // Back in its place, or where it is rather than lost.
      if (::rename(f.earlier.c_str(), f.path.c_str()) != 0) kept_aside_.push_back(f.earlier);
      release(&f.earlier_slot);
      f.earlier.clear();
      f.earlier_moved = false;
    }
    forget_earlier(f);
    errno = error;
    return false;
  }
  restore_to(f.earlier_slot, "");
  f.earlier_moved = false;
  release(&f.temp_slot);
  sync_folder(f.path);
  f.state = State::placed;
  return true;
}

bool Staging::remove(const std::string& path) {
  File* f = find(write_target(path));
  if (!f) return false;
  if (f->state == State::placed) {
    if (f->earlier.empty()) {
      ::unlink(f->path.c_str());
    } else if (::rename(f->earlier.c_str(), f->path.c_str()) == 0) {
      release(&f->earlier_slot);
      f->earlier.clear();
      sync_folder(f->path);
    } else {
      // Where it is, rather than lost with the new one.
      release(&f->earlier_slot);
      kept_aside_.push_back(f->earlier);
      f->earlier.clear();
      ::unlink(f->path.c_str());
    }
  }
  discard(*f);
  return true;
}

std::vector<std::string> Staging::take_kept_aside() {
  return std::exchange(kept_aside_, {});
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
