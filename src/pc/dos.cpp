#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pc/machine.h"

namespace pc {

namespace {
void fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}
void succeed(Regs& r) {
  r.carry = false;
}
}  // namespace

Dos::Dos(Setup setup) : setup_(std::move(setup)), handles_(MAX_HANDLES) {
  for (int h = 0; h < 5; ++h) {  // stdin, stdout, stderr, aux, prn
    handles_[h].used = true;
    handles_[h].kind = HostName::NUL_DEVICE;
  }
  if (setup_.arena_end > setup_.arena_first)
    blocks_.push_back(
        {setup_.arena_first, static_cast<uint16_t>(setup_.arena_end - setup_.arena_first), false});
}

Dos::~Dos() {
  end_process();
}

void Dos::end_process() {
  for (size_t h = 5; h < handles_.size(); ++h) {
    if (handles_[h].used && handles_[h].fd >= 0) ::close(handles_[h].fd);
    handles_[h] = {};
  }
  staging_.end();
}

size_t Dos::open_files() const {
  size_t n = 0;
  for (size_t h = 5; h < handles_.size(); ++h) n += handles_[h].used;
  return n;
}

// INT 21h: unpack the function, call it.
void Dos::interrupt(Regs& r) {
  switch (r.ah()) {
    case dosfn::KEY_READ_NO_ECHO:
      key_read(r);
      break;
    case dosfn::PRINT_STRING:
      print_string(r);
      break;
    case dosfn::KEY_WAITING:
      r.set_al(pending_scan_ >= 0 || machine().key_waiting() ? 0xFF : 0);
      break;
    case dosfn::CREATE:
      open_file(r, true);
      break;
    case dosfn::OPEN:
      open_file(r, false);
      break;
    case dosfn::CLOSE:
      close_file(r);
      break;
    case dosfn::READ:
      read_file(r);
      break;
    case dosfn::WRITE:
      write_file(r);
      break;
    case dosfn::DELETE:
      delete_file(r);
      break;
    case dosfn::IOCTL:
      if (r.al() == 0)
        device_info(r);
      else
        fail(r, doserr::INVALID_FUNCTION);
      break;
    case dosfn::ALLOCATE:
      allocate(r);
      break;
    case dosfn::FREE:
      free_block(r);
      break;
    case dosfn::EXIT:
      machine().terminate(r.al());
      break;
    case dosfn::TRUENAME:
      truename(r);
      break;
    default:
      fail(r, doserr::INVALID_FUNCTION);
  }
}

// AH=07h: one byte from the keyboard without echo; an extended key gives 0,
// then its scan code on the next call.
void Dos::key_read(Regs& r) {
  if (pending_scan_ >= 0) {
    r.set_al(static_cast<uint8_t>(pending_scan_));
    pending_scan_ = -1;
    return;
  }
  KeyCode k = machine().wait_key();
  uint8_t c = k & 0xFF;
  if (c == 0 || c == 0xE0) {
    pending_scan_ = k >> 8;
    c = 0;
  }
  r.set_al(c);
}

// AH=09h: the text at DS:DX up to '$', to standard output.
void Dos::print_string(Regs& r) {
  FarPtr p{r.ds, r.dx};
  std::string s;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint8_t c = peek(FarPtr{p.seg, static_cast<uint16_t>(p.off + i)});
    if (c == '$') break;
    s.push_back(static_cast<char>(c));
  }
  write_standard_output(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Dos::write_standard_output(const uint8_t* data, size_t n) {
  if (setup_.standard_output_is_console) {
    // The console shows code page 437; a redirected stream gets the bytes.
    Console& con = machine().console;
    for (size_t i = 0; i < n; ++i) con.teletype(data[i]);
    con.flush();
  } else if (setup_.standard_output) {
    setup_.standard_output(std::string_view(reinterpret_cast<const char*>(data), n));
  }
}

std::string Dos::read_name(FarPtr p) const {
  std::string s;
  for (uint16_t i = 0; i < DOS_PATH_MAX; ++i) {
    uint8_t c = peek(FarPtr{p.seg, static_cast<uint16_t>(p.off + i)});
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// AH=3Ch create (CX attributes), AH=3Dh open (AL access mode).
void Dos::open_file(Regs& r, bool create) {
  uint16_t error = 0;
  std::optional<HostName> name = resolve(read_name(FarPtr{r.ds, r.dx}), &error);
  if (!name) return fail(r, error);
  size_t h = 5;
  while (h < handles_.size() && handles_[h].used) ++h;
  if (h == handles_.size()) return fail(r, doserr::TOO_MANY_OPEN);
  int fd = -1, staged = -1;
  if (name->kind == HostName::FILE) {
    struct stat st {};
    if (::stat(name->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return fail(r, doserr::ACCESS_DENIED);
    if (create) {
      fd = staging_.begin(name->path, &staged);
    } else {
      int flags;
      switch (r.al() & 7) {
        case 0:
          flags = O_RDONLY;
          break;
        case 1:
          flags = O_WRONLY;
          break;
        case 2:
          flags = O_RDWR;
          break;
        default:
          return fail(r, doserr::INVALID_FUNCTION);
      }
      fd = ::open(staging_.current(name->path).c_str(), flags | O_CLOEXEC);
    }
    if (fd < 0) return fail(r, errno == ENOENT ? doserr::FILE_NOT_FOUND : doserr::ACCESS_DENIED);
  }
  handles_[h] = {true, name->kind, fd, staged};
  succeed(r);
  r.ax = static_cast<uint16_t>(h);
}

// AH=3Eh: BX handle.
void Dos::close_file(Regs& r) {
  if (r.bx >= handles_.size() || !handles_[r.bx].used) return fail(r, doserr::INVALID_HANDLE);
  Handle& h = handles_[r.bx];
  bool closed = h.staged >= 0 ? staging_.close(h.staged, h.fd) : h.fd < 0 || ::close(h.fd) == 0;
  if (r.bx >= 5) h = {};
  if (!closed) return fail(r, doserr::ACCESS_DENIED);
  succeed(r);
}

// AH=3Fh: BX handle, CX count, DS:DX buffer; AX bytes read.
void Dos::read_file(Regs& r) {
  if (r.bx >= handles_.size() || !handles_[r.bx].used) return fail(r, doserr::INVALID_HANDLE);
  Handle& h = handles_[r.bx];
  succeed(r);
  if (h.fd < 0) {
    r.ax = 0;  // devices have nothing to read
    return;
  }
  std::vector<uint8_t> buffer(r.cx);
  ssize_t n = ::read(h.fd, buffer.data(), buffer.size());
  if (n < 0) return fail(r, doserr::ACCESS_DENIED);
  write_block(FarPtr{r.ds, r.dx}, buffer.data(), static_cast<size_t>(n));
  r.ax = static_cast<uint16_t>(n);
}

// AH=40h: BX handle, CX count, DS:DX data; AX bytes written. A full disk
// stores what fits and reports the short count, without an error.
void Dos::write_file(Regs& r) {
  if (r.bx >= handles_.size() || !handles_[r.bx].used) return fail(r, doserr::INVALID_HANDLE);
  Handle& h = handles_[r.bx];
  std::vector<uint8_t> buffer(r.cx);
  read_block(FarPtr{r.ds, r.dx}, buffer.data(), buffer.size());
  succeed(r);
  if (r.bx == STDOUT_HANDLE || r.bx == 2) {
    if (r.bx == STDOUT_HANDLE)
      write_standard_output(buffer.data(), buffer.size());
    else
      for (uint8_t c : buffer) machine().console.teletype(c);
    r.ax = r.cx;
    return;
  }
  if (h.fd < 0) {
    r.ax = r.cx;  // NUL and the other devices swallow everything
    return;
  }
  if (r.cx == 0) {  // a zero-length write cuts the file at the current position
    off_t pos = ::lseek(h.fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(h.fd, pos) != 0) return fail(r, doserr::ACCESS_DENIED);
    r.ax = 0;
    return;
  }
  size_t want = buffer.size();
  if (want > setup_.disk_free) want = static_cast<size_t>(setup_.disk_free);
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::write(h.fd, buffer.data() + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC) break;
      return fail(r, doserr::ACCESS_DENIED);
    }
    done += static_cast<size_t>(n);
  }
  if (setup_.disk_free != UINT64_MAX) setup_.disk_free -= done;
  if (done < buffer.size() && h.staged >= 0) staging_.mark_short(h.staged);
  r.ax = static_cast<uint16_t>(done);
}

// AH=41h: DS:DX name.
void Dos::delete_file(Regs& r) {
  uint16_t error = 0;
  std::optional<HostName> name = resolve(read_name(FarPtr{r.ds, r.dx}), &error);
  if (!name) return fail(r, error);
  if (name->kind != HostName::FILE) return fail(r, doserr::ACCESS_DENIED);
  if (staging_.remove(name->path)) return succeed(r);
  if (::unlink(name->path.c_str()) != 0)
    return fail(r, errno == ENOENT ? doserr::FILE_NOT_FOUND : doserr::ACCESS_DENIED);
  succeed(r);
}

// AX=4400h: BX handle; DX the device information word.
void Dos::device_info(Regs& r) {
  if (r.bx >= handles_.size() || !handles_[r.bx].used) return fail(r, doserr::INVALID_HANDLE);
  const Handle& h = handles_[r.bx];
  succeed(r);
  if (r.bx == STDOUT_HANDLE && !setup_.standard_output_is_console)
    r.dx = DEVINFO_DRIVE_C;
  else if (r.bx < 5)
    r.dx = DEVINFO_CONSOLE;
  else if (h.kind == HostName::NUL_DEVICE)
    r.dx = DEVINFO_NUL;
  else if (h.kind == HostName::EMS_DEVICE)
    r.dx = DEVINFO_CHAR_DEVICE;
  else
    r.dx = DEVINFO_DRIVE_C;
  r.ax = r.dx;
}

// AH=48h: BX paragraphs; AX the block's segment, or carry with BX the
// largest block there is.
void Dos::allocate(Regs& r) {
  uint16_t largest = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.used) continue;
    if (b.size >= r.bx && r.bx > 0) {
      uint16_t first = b.first;
      if (b.size > r.bx) {
        Block rest{static_cast<uint16_t>(b.first + r.bx), static_cast<uint16_t>(b.size - r.bx),
                   false};
        b.size = r.bx;
        blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, rest);
      }
      blocks_[i].used = true;
      succeed(r);
      r.ax = first;
      return;
    }
    if (b.size > largest) largest = b.size;
  }
  fail(r, doserr::NO_MEMORY);
  r.bx = largest;
}

// AH=49h: ES the block's segment.
void Dos::free_block(Regs& r) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].first != r.es || !blocks_[i].used) continue;
    blocks_[i].used = false;
    if (i + 1 < blocks_.size() && !blocks_[i + 1].used) {
      blocks_[i].size = static_cast<uint16_t>(blocks_[i].size + blocks_[i + 1].size);
      blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
    }
    if (i > 0 && !blocks_[i - 1].used) {
      blocks_[i - 1].size = static_cast<uint16_t>(blocks_[i - 1].size + blocks_[i].size);
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
    }
    return succeed(r);
  }
  fail(r, doserr::INVALID_BLOCK);
}

// AH=60h: DS:SI name; ES:DI gets the canonical name that two names of one
// file share. An existing file is named by its device and inode, so links
// and paths of any length meet; a name not there yet by its real folder.
void Dos::truename(Regs& r) {
  uint16_t error = 0;
  std::optional<HostName> name = resolve(read_name(FarPtr{r.ds, r.si}), &error);
  if (!name) return fail(r, error);
  std::string canonical;
  struct stat st {};
  if (name->kind != HostName::FILE) {
    canonical = name->kind == HostName::NUL_DEVICE ? "NUL" : "EMMXXXX0";
  } else if (::stat(name->path.c_str(), &st) == 0) {
    char key[64];
    std::snprintf(key, sizeof key, "\\\\HOST\\%llX\\%llX",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    canonical = key;
  } else {
    std::string dir = ".", base = name->path;
    if (size_t slash = name->path.rfind('/'); slash != std::string::npos) {
      dir = slash == 0 ? "/" : name->path.substr(0, slash);
      base = name->path.substr(slash + 1);
    }
    char* rdir = ::realpath(dir.c_str(), nullptr);
    if (!rdir) return fail(r, doserr::PATH_NOT_FOUND);
    canonical = std::string(rdir) + (std::strcmp(rdir, "/") == 0 ? "" : "/") + base;
    std::free(rdir);
  }
  for (char& c : canonical)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (canonical.size() >= DOS_PATH_MAX) return fail(r, doserr::PATH_NOT_FOUND);
  write_block(FarPtr{r.es, r.di}, canonical.c_str(), canonical.size() + 1);
  succeed(r);
}

}  // namespace pc
