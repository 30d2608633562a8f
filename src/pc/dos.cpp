#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/machine.h"

namespace pc {

namespace {
void answer(Regs& r, uint16_t error) {
  r.carry = error != doserr::NONE;
  if (r.carry) r.ax = error;
}

uint16_t dos_error(int e) {
  return e == ENOENT ? doserr::FILE_NOT_FOUND : doserr::ACCESS_DENIED;
}

// The disk (or the user's share of it) is full: DOS answers a short count.
bool disk_full(int e) {
  return e == ENOSPC || e == EDQUOT || e == EFBIG;
}
}  // namespace

Dos::Dos(Setup setup) : setup_(std::move(setup)), handles_(MAX_HANDLES) {
  for (uint16_t h = 0; h < FIRST_FILE_HANDLE; ++h) {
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
  for (size_t h = FIRST_FILE_HANDLE; h < handles_.size(); ++h) {
    Handle& f = handles_[h];
    if (f.used && f.fd >= 0) {
      flush(f);
      ::close(f.fd);
    }
    release(f);
  }
  staging_.end();
}

size_t Dos::open_files() const {
  size_t n = 0;
  for (size_t h = FIRST_FILE_HANDLE; h < handles_.size(); ++h) n += handles_[h].used;
  return n;
}

// The register layer: one case a function, nothing but unpacking and packing.
void Dos::interrupt(Regs& r) {
  uint16_t n = 0;
  RunRecord& record = machine().record;
  uint64_t failures_before = record.dos_failures;
  switch (r.ah()) {
    case dosfn::KEY_READ_NO_ECHO:  // AH=07h: AL a key, no echo
      r.set_al(key_read());
      break;
    case dosfn::PRINT_STRING:  // AH=09h: DS:DX text up to '$'
      print(FarPtr{r.ds, r.dx});
      break;
    case dosfn::KEY_WAITING:  // AH=0Bh: AL FFh when a key waits, else 0
      r.set_al(key_waiting() ? 0xFF : 0);
      break;
    case dosfn::CREATE:  // AH=3Ch: create DS:DX (CX attributes); AX the handle
      answer(r, create_file(read_name(FarPtr{r.ds, r.dx}), &n));
      if (!r.carry) r.ax = n;
      break;
    case dosfn::OPEN:  // AH=3Dh: open DS:DX, AL access mode; AX the handle
      answer(r, open_file(read_name(FarPtr{r.ds, r.dx}), r.al(), &n));
      if (!r.carry) r.ax = n;
      break;
    case dosfn::CLOSE:  // AH=3Eh: close BX
      answer(r, close_file(r.bx));
      break;
    case dosfn::READ:  // AH=3Fh: CX bytes of BX to DS:DX; AX bytes read
      answer(r, read_file(r.bx, FarPtr{r.ds, r.dx}, r.cx, &n));
      if (!r.carry) r.ax = n;
      break;
    case dosfn::WRITE:  // AH=40h: CX bytes at DS:DX to BX; AX bytes written
      answer(r, write_file(r.bx, FarPtr{r.ds, r.dx}, r.cx, &n));
      if (!r.carry) r.ax = n;
      break;
    case dosfn::DELETE:  // AH=41h: delete DS:DX
      answer(r, delete_file(read_name(FarPtr{r.ds, r.dx})));
      break;
    case dosfn::SEEK: {  // AH=42h: BX to CX:DX from AL's origin; DX:AX the position
      uint32_t to = 0;
      answer(r, seek_file(r.bx, r.al(), int32_t((uint32_t(r.cx) << 16) | r.dx), &to));
      if (!r.carry) {
        r.ax = static_cast<uint16_t>(to & 0xFFFF);
        r.dx = static_cast<uint16_t>(to >> 16);
      }
      break;
    }
    case dosfn::IOCTL:  // AX=4400h: DX (and AX) the device information of BX
      answer(r, r.al() == 0 ? device_info(r.bx, &n) : doserr::INVALID_FUNCTION);
      if (!r.carry) r.ax = r.dx = n;
      break;
    case dosfn::ALLOCATE:  // AH=48h: BX paragraphs; AX the segment, or BX the largest block
      answer(r, allocate(r.bx, &n, &r.bx));
      if (!r.carry) r.ax = n;
      break;
    case dosfn::FREE:  // AH=49h: free the block at ES
      answer(r, free_block(r.es));
      break;
    case dosfn::EXIT:  // AH=4Ch: end with status AL
      machine().terminate(r.al());
    case dosfn::TRUENAME: {  // AH=60h: DS:SI's canonical name to ES:DI
      std::string canonical;
      answer(r, truename(read_name(FarPtr{r.ds, r.si}), &canonical));
      if (!r.carry) write_block(FarPtr{r.es, r.di}, canonical.c_str(), canonical.size() + 1);
      break;
    }
    default:
      answer(r, doserr::INVALID_FUNCTION);
  }
  // The code goes with the host's errno that led to it, when there was one.
  if (r.carry && record.dos_failures > failures_before)
    record.dos_failure->code = r.ax;
  else if (r.carry)
    record.dos_failed({r.ax, 0, false});
}

// An extended key gives 0, then its scan code on the next call.
uint8_t Dos::key_read() {
  if (pending_scan_ >= 0) {
    uint8_t scan = static_cast<uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return scan;
  }
  KeyCode k = machine().wait_key();
  uint8_t c = k & 0xFF;
  if (c == 0 || c == 0xE0) {
    pending_scan_ = k >> 8;
    c = 0;
  }
  return c;
}

bool Dos::key_waiting() const {
  return pending_scan_ >= 0 || machine().key_waiting();
}

void Dos::print(FarPtr p) {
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
    // The console shows code page 437; so does a redirected stream, in UTF-8.
    Console& con = machine().console;
    for (size_t i = 0; i < n; ++i) con.teletype(data[i]);
    con.flush();
  } else if (setup_.standard_output) {
    // What the console has so far comes first, as on the PC's one screen.
    machine().console.flush();
    setup_.standard_output(cp437_stream_to_utf8({reinterpret_cast<const char*>(data), n}));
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

uint16_t Dos::create_file(const std::string& name, uint16_t* handle) {
  return open_host(name, true, dosaccess::READ_WRITE, handle);
}

uint16_t Dos::open_file(const std::string& name, uint8_t access, uint16_t* handle) {
  return open_host(name, false, access, handle);
}

uint16_t Dos::open_host(const std::string& dos_name, bool create, uint8_t access,
                        uint16_t* handle) {
  uint16_t error = doserr::NONE;
  std::optional<HostName> name = resolve(dos_name, &error);
  if (!name) return error;
  uint16_t h = FIRST_FILE_HANDLE;
  while (h < handles_.size() && handles_[h].used) ++h;
  if (h == handles_.size()) return doserr::TOO_MANY_OPEN;
  int fd = -1, staged = -1;
  if (name->kind == HostName::FILE) {
    struct stat st {};
    if (::stat(name->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return doserr::ACCESS_DENIED;
    int flags;
    switch (access & dosaccess::MASK) {
      case dosaccess::READ:
        flags = O_RDONLY;
        break;
      case dosaccess::WRITE:
        flags = O_WRONLY;
        break;
      case dosaccess::READ_WRITE:
        flags = O_RDWR;
        break;
      default:
        return doserr::INVALID_FUNCTION;
    }
    fd = create ? staging_.begin(name->path, &staged)
                : host_open(staging_.current(name->path), flags | O_CLOEXEC);
    if (fd < 0) {
      failed(errno);
      return dos_error(errno);
    }
  }
  Handle& f = handles_[h];
  f.used = true;
  f.kind = name->kind;
  f.fd = fd;
  f.staged = staged;
  if (fd >= 0) f.buffer.resize(DOS_IO_BUFFER);  // kept with the slot from then on
  *handle = h;
  return doserr::NONE;
}

Dos::Handle* Dos::file_handle(uint16_t handle) {
  return handle < handles_.size() && handles_[handle].used ? &handles_[handle] : nullptr;
}

// A slot free again; its buffer stays for the next file.
void Dos::release(Handle& h) {
  std::vector<uint8_t> buffer = std::move(h.buffer);
  h = {};
  h.buffer = std::move(buffer);
}

// Opens a host file. A pipe without a writer or a terminal may keep the
// open (and each read) waiting: Ctrl-Break interrupts the wait, as DOS
// checks for it at device input.
int Dos::host_open(const std::string& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != EINTR) return fd;
    machine().deliver_break();
  }
}

void Dos::failed(int error, bool placing) {
  machine().record.dos_failed({0, error, placing});
}

// Sends the gathered writes to the host; `*sent` the bytes that went.
bool Dos::flush(Handle& h, size_t* sent_out) {
  size_t sent = 0;
  while (h.writing && sent < h.end && h.error == 0) {
    ssize_t n = ::write(h.fd, h.buffer.data() + sent, h.end - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      h.error = n < 0 ? errno : EIO;
    else
      sent += static_cast<size_t>(n);
  }
  if (sent_out) *sent_out = sent;
  if (h.writing) h.at = h.end = 0;
  h.writing = false;
  if (h.error != 0) failed(h.error);
  return h.error == 0;
}

// Gives back what was read ahead, so the host's position is the program's.
bool Dos::drop_read_ahead(Handle& h) {
  if (h.writing || h.at == h.end) return true;
  off_t back = static_cast<off_t>(h.end - h.at);
  h.at = h.end = 0;
  return ::lseek(h.fd, -back, SEEK_CUR) >= 0;
}

uint16_t Dos::close_file(uint16_t handle) {
  Handle* h = file_handle(handle);
  if (!h) return doserr::INVALID_HANDLE;
  if (handle < FIRST_FILE_HANDLE) return doserr::NONE;  // the standard handles stay
  bool closed = true;
  if (h->fd >= 0) {
    bool complete = flush(*h);
    bool at_place = false;
    if (h->staged >= 0) {
      if (!complete) staging_.mark_short(h->staged);
      auto interrupted = [] { return machine().break_pending.load(); };
      closed = staging_.close(h->staged, h->fd, interrupted, &at_place) && complete;
    } else {
      // Linux lets the descriptor go even when close is interrupted.
      closed = (::close(h->fd) == 0 || errno == EINTR) && complete;
    }
    if (complete && !closed) failed(errno, at_place);
    say_kept_aside();
  }
  release(*h);
  return closed ? doserr::NONE : doserr::ACCESS_DENIED;
}

// A pipe or a device cannot seek: DOS says so for a device as for a bad call.
uint16_t Dos::seek_file(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* to) {
  Handle* h = file_handle(handle);
  if (!h) return doserr::INVALID_HANDLE;
  if (h->fd < 0 || origin > 2) return doserr::INVALID_FUNCTION;
  if (!flush(*h) || !drop_read_ahead(*h)) return doserr::ACCESS_DENIED;
  constexpr int WHENCE[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t at = ::lseek(h->fd, offset, WHENCE[origin]);
  if (at < 0 || at > off_t(UINT32_MAX)) return doserr::INVALID_FUNCTION;
  *to = static_cast<uint32_t>(at);
  return doserr::NONE;
}

uint16_t Dos::read_file(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t* done) {
  Handle* h = file_handle(handle);
  if (!h) return doserr::INVALID_HANDLE;
  *done = 0;
  if (h->fd < 0) return doserr::NONE;  // devices have nothing to read
  if (!flush(*h)) return doserr::ACCESS_DENIED;
  while (*done < count) {
    if (h->at == h->end) {
      ssize_t n = ::read(h->fd, h->buffer.data(), h->buffer.size());
      if (n < 0 && errno == EINTR) {
        machine().deliver_break();
        continue;
      }
      if (n < 0) failed(errno);
      if (n < 0 && *done == 0) return doserr::ACCESS_DENIED;
      if (n <= 0) break;
      h->at = 0;
      h->end = static_cast<size_t>(n);
    }
    size_t n = std::min<size_t>(count - *done, h->end - h->at);
    write_block(FarPtr{buffer.seg, static_cast<uint16_t>(buffer.off + *done)},
                h->buffer.data() + h->at, n);
    h->at += n;
    *done = static_cast<uint16_t>(*done + n);
  }
  return doserr::NONE;
}

uint16_t Dos::write_file(uint16_t handle, FarPtr data, uint16_t count, uint16_t* done) {
  Handle* h = file_handle(handle);
  if (!h) return doserr::INVALID_HANDLE;
  *done = count;
  if (handle == STDOUT_HANDLE || handle == STDERR_HANDLE) {
    std::vector<uint8_t>& bytes = console_bytes_;
    bytes.resize(count);
    read_block(data, bytes.data(), bytes.size());
    if (handle == STDOUT_HANDLE)
      write_standard_output(bytes.data(), bytes.size());
    else
      for (uint8_t c : bytes) machine().console.teletype(c);
    return doserr::NONE;
  }
  if (h->fd < 0) return doserr::NONE;  // NUL and the other devices swallow everything
  if (h->error != 0) return write_failed(*h, 0, done);
  if (!drop_read_ahead(*h)) return doserr::ACCESS_DENIED;
  if (count == 0) {  // a zero-length write cuts the file at the current position
    off_t pos = flush(*h) ? ::lseek(h->fd, 0, SEEK_CUR) : -1;
    if (pos < 0 || ::ftruncate(h->fd, pos) != 0) return doserr::ACCESS_DENIED;
    return doserr::NONE;
  }
  // The disk's free space is counted here, call by call, so a full disk
  // answers the short count at the same call as when every write went out.
  size_t want = std::min<uint64_t>(count, setup_.disk_free);
  size_t taken = 0;
  size_t earlier = h->end;  // gathered by the calls before, reported done by them
  size_t own_sent = 0;      // this call's bytes already on their way
  while (taken < want) {
    h->writing = true;
    size_t n = std::min(want - taken, h->buffer.size() - h->end);
    read_block(FarPtr{data.seg, static_cast<uint16_t>(data.off + taken)}, h->buffer.data() + h->end,
               n);
    h->end += n;
    taken += n;
    if (h->end < h->buffer.size()) continue;
    size_t full = h->end, sent = 0;
    if (!flush(*h, &sent))
      return write_failed(*h, own_sent + (sent > earlier ? sent - earlier : 0), done);
    own_sent += full - earlier;
    earlier = 0;
  }
  if (setup_.disk_free != UINT64_MAX) setup_.disk_free -= taken;
  if (taken < count && h->staged >= 0) staging_.mark_short(h->staged);
  *done = static_cast<uint16_t>(taken);
  return doserr::NONE;
}

// A host write of the handle failed: nothing more is stored. `stored` of
// this call's bytes reached the disk; a full disk answers that short count,
// as DOS does, any other failure an error when none did.
uint16_t Dos::write_failed(Handle& h, size_t stored, uint16_t* done) {
  if (h.staged >= 0) staging_.mark_short(h.staged);
  failed(h.error);
  if (setup_.disk_free != UINT64_MAX)
    setup_.disk_free -= std::min<uint64_t>(stored, setup_.disk_free);
  *done = static_cast<uint16_t>(stored);
  return stored > 0 || disk_full(h.error) ? doserr::NONE : doserr::ACCESS_DENIED;
}

void Dos::say_kept_aside() {
  for (const std::string& kept : staging_.take_kept_aside())
    machine().say("the earlier file could not be put back; it is kept as " + kept);
}

uint16_t Dos::delete_file(const std::string& dos_name) {
  uint16_t error = doserr::NONE;
  std::optional<HostName> name = resolve(dos_name, &error);
  if (!name) return error;
  if (name->kind != HostName::FILE) return doserr::ACCESS_DENIED;
  if (staging_.remove(name->path)) {
    say_kept_aside();
    return doserr::NONE;
  }
  if (::unlink(name->path.c_str()) != 0) return dos_error(errno);
  return doserr::NONE;
}

uint16_t Dos::device_info(uint16_t handle, uint16_t* info) const {
  if (handle >= handles_.size() || !handles_[handle].used) return doserr::INVALID_HANDLE;
  const Handle& h = handles_[handle];
  if (handle == STDOUT_HANDLE && !setup_.standard_output_is_console)
    *info = DEVINFO_DRIVE_C;
  else if (handle < FIRST_FILE_HANDLE)
    *info = DEVINFO_CONSOLE;
  else if (h.kind == HostName::NUL_DEVICE)
    *info = DEVINFO_NUL;
  else if (h.kind == HostName::EMS_DEVICE)
    *info = DEVINFO_CHAR_DEVICE;
  else
    *info = DEVINFO_DRIVE_C;
  return doserr::NONE;
}

uint16_t Dos::allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest) {
  uint16_t biggest = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.used) continue;
    if (b.size >= paragraphs && paragraphs > 0) {
      if (b.size > paragraphs) {
        Block rest{static_cast<uint16_t>(b.first + paragraphs),
                   static_cast<uint16_t>(b.size - paragraphs), false};
        b.size = paragraphs;
        blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, rest);
      }
      blocks_[i].used = true;
      *segment = blocks_[i].first;
      return doserr::NONE;
    }
    biggest = std::max(biggest, b.size);
  }
  *largest = biggest;
  return doserr::NO_MEMORY;
}

uint16_t Dos::free_block(uint16_t segment) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].first != segment || !blocks_[i].used) continue;
    blocks_[i].used = false;
    if (i + 1 < blocks_.size() && !blocks_[i + 1].used) {
      blocks_[i].size = static_cast<uint16_t>(blocks_[i].size + blocks_[i + 1].size);
      blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
    }
    if (i > 0 && !blocks_[i - 1].used) {
      blocks_[i - 1].size = static_cast<uint16_t>(blocks_[i - 1].size + blocks_[i].size);
      blocks_.erase(blocks_.begin() + static_cast<long>(i));
    }
    return doserr::NONE;
  }
  return doserr::INVALID_BLOCK;
}

}  // namespace pc
