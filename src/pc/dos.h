// MS-DOS as the program meets it through int 21h: files on the host's disk,
// memory blocks in the conventional arena, the keyboard and standard output.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/calls.h"
#include "pc/console.h"
#include "pc/dos_staging.h"
#include "pc/memory.h"

namespace pc {

// Device information words (IOCTL 00h).
constexpr uint16_t DEVINFO_CHAR_DEVICE = 0x0080;
constexpr uint16_t DEVINFO_CONSOLE = 0x80D3;
constexpr uint16_t DEVINFO_NUL = 0x8084;
constexpr uint16_t DEVINFO_DRIVE_C = 0x0002;

constexpr uint16_t FIRST_FILE_HANDLE = 5;  // 0-4: stdin, stdout, stderr, aux, prn
constexpr size_t MAX_HANDLES = 20;
// Host-side read-ahead and gathered writes of one handle.
constexpr size_t DOS_IO_BUFFER = 64 * 1024;

// Why no DOS name can be this one: an empty name before the extension
// (".GIF"), a control character, or a wildcard or redirection character.
enum class NameFault { none, empty, control, reserved };
NameFault name_fault(const std::string& dos_name);

// Where a DOS name leads on the host.
struct HostName {
  enum Kind { FILE, NUL_DEVICE, EMS_DEVICE } kind = FILE;
  std::string path;  // host path for files
};

class Dos {
 public:
  struct Setup {
    // Host folder of drive C:, where every name starts. Empty: C: is the
    // host's root and the current folder the process's, so names resolve as
    // the host resolves them.
    std::string drive_c;
    // Names as the user typed them: a DOS name that is one of them, or the
    // start of one, but for case is spelled as it on the host.
    std::vector<std::string> spellings;
    // Host folders that drives D:, E:, ... stand for, as SUBST makes them:
    // short DOS names for files deep in the host's folders.
    std::vector<std::string> drives;
    uint64_t disk_free = UINT64_MAX;  // bytes that still fit on the disk
    uint16_t arena_first = 0;         // first paragraph of the arena
    uint16_t arena_end = 0;           // paragraph after it
    bool ems_device = false;          // EMMXXXX0 answers
    Sink standard_output;
    bool standard_output_is_console = true;
  };
  explicit Dos(Setup setup);
  ~Dos();

  // int 21h: unpacks the registers, calls the procedure, packs its answer.
  void interrupt(Regs& r);

  // The services as procedures: each answers doserr::NONE or the DOS error.
  uint8_t key_read();
  bool key_waiting() const;
  void print(FarPtr text);  // up to '$'
  uint16_t create_file(const std::string& name, uint16_t* handle);
  uint16_t open_file(const std::string& name, uint8_t access, uint16_t* handle);
  uint16_t close_file(uint16_t handle);
  uint16_t seek_file(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* to);
  uint16_t read_file(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t* done);
  // A full disk stores what fits and answers the short count, without an
  // error. Writes are gathered: a host failure is answered by the call that
  // sends them (a later write, or the close), with that call's own bytes
  // that reached the disk.
  uint16_t write_file(uint16_t handle, FarPtr data, uint16_t count, uint16_t* done);
  uint16_t delete_file(const std::string& name);
  uint16_t device_info(uint16_t handle, uint16_t* info) const;
  // On doserr::NO_MEMORY, `*largest` is the largest free block.
  uint16_t allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest);
  uint16_t free_block(uint16_t segment);
  uint16_t truename(const std::string& name, std::string* canonical) const;

  // Closes every file the program left open, as DOS does at process end.
  void end_process();
  // The host name for a DOS name; an error code when it cannot be reached.
  std::optional<HostName> resolve(const std::string& dos_name, uint16_t* error) const;
  size_t open_files() const;
  uint64_t disk_free() const { return setup_.disk_free; }

 private:
  // Earlier files that could not go back, named on the host's side.
  void say_kept_aside();
  struct Handle {
    bool used = false;
    HostName::Kind kind = HostName::FILE;
    int fd = -1;
    int staged = -1;  // a created file, in Staging
    // Bytes read ahead, [at, end); or written and not yet sent, [0, end).
    std::vector<uint8_t> buffer;
    size_t at = 0, end = 0;
    bool writing = false;
    int error = 0;  // the host's errno of a failed write: later writes fail with it
  };
  struct Block {
    uint16_t first;  // paragraph
    uint16_t size;   // paragraphs
    bool used;
  };

  Handle* file_handle(uint16_t handle);
  uint16_t open_host(const std::string& name, bool create, uint8_t access, uint16_t* handle);
  void failed(int error, bool placing = false);
  bool flush(Handle& h, size_t* sent = nullptr);
  uint16_t write_failed(Handle& h, size_t stored, uint16_t* done);
  int host_open(const std::string& path, int flags);
  bool drop_read_ahead(Handle& h);
  void release(Handle& h);
  std::string read_name(FarPtr p) const;
  std::string spelled(const std::string& dos_name) const;
  void write_standard_output(const uint8_t* data, size_t n);

  Setup setup_;
  std::vector<Handle> handles_;
  std::vector<Block> blocks_;
  Staging staging_;
  std::vector<uint8_t> console_bytes_;  // a write to standard output or error
  int pending_scan_ = -1;               // second byte of an extended key for function 07h
};

}  // namespace pc
