// The PC as a real-mode DOS program calls it: registers and software
// interrupts, far memory, I/O ports, the interrupt flag, the services'
// function numbers and status codes, and the program's exit. The program's
// modules see the PC through this header alone; the build gives them no
// other.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// The 8086 registers that BIOS, DOS and driver services take and return.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  // 8086 addresses wrap at one megabyte (A20 off).
  constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
  constexpr bool is_null() const { return seg == 0 && off == 0; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Far memory.
uint8_t peek(FarPtr p);
void poke(FarPtr p, uint8_t v);
uint16_t peekw(FarPtr p);
void pokew(FarPtr p, uint16_t v);
void read_block(FarPtr src, void* dst, size_t n);
void write_block(FarPtr dst, const void* src, size_t n);
void copy_block(FarPtr dst, FarPtr src, size_t n);
void fill_block(FarPtr dst, uint8_t v, size_t n);

// Software interrupts, the port bus and the interrupt flag.
using Handler = void (*)(Regs&);
void int86(uint8_t vector, Regs& r);
Handler get_vector(uint8_t vector);
void set_vector(uint8_t vector, Handler h);
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
void cli();
void sti();

// Interrupt vectors.
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_SYSTEM = 0x15;
constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint8_t INT_CLOCK = 0x1A;
constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t INT_CTRL_BREAK = 0x23;
constexpr uint8_t INT_MOUSE = 0x33;
constexpr uint8_t INT_EMS = 0x67;

// Fixed places in the first megabyte.
constexpr FarPtr BIOS_VIDEO_MODE{0x0040, 0x0049};
constexpr FarPtr TRANSFER_BUFFER{0x0060, 0x0000};  // the run time's buffer for DOS calls
constexpr uint16_t TRANSFER_SIZE = 0x4000;

// The BIOS text screen.
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;

// int 10h (AH).
namespace videofn {
constexpr uint8_t SET_MODE = 0x00;
constexpr uint8_t SET_CURSOR = 0x02;
constexpr uint8_t GET_CURSOR = 0x03;
constexpr uint8_t SCROLL_UP = 0x06;
constexpr uint8_t WRITE_CHAR = 0x09;
constexpr uint8_t TELETYPE = 0x0E;
constexpr uint8_t GET_MODE = 0x0F;
constexpr uint8_t FUNCTIONALITY = 0x1B;
}  // namespace videofn

// int 16h (AH).
namespace keyfn {
constexpr uint8_t READ = 0x00;
constexpr uint8_t PEEK = 0x01;
}  // namespace keyfn

// int 15h (AH).
namespace systemfn {
constexpr uint8_t WAIT = 0x86;  // CX:DX microseconds
}  // namespace systemfn

// int 1Ah (AH).
namespace clockfn {
constexpr uint8_t GET_TICKS = 0x00;
}  // namespace clockfn

// int 21h (AH).
namespace dosfn {
constexpr uint8_t KEY_READ_NO_ECHO = 0x07;
constexpr uint8_t PRINT_STRING = 0x09;
constexpr uint8_t KEY_WAITING = 0x0B;
constexpr uint8_t CREATE = 0x3C;
constexpr uint8_t OPEN = 0x3D;
constexpr uint8_t CLOSE = 0x3E;
constexpr uint8_t READ = 0x3F;
constexpr uint8_t WRITE = 0x40;
constexpr uint8_t DELETE = 0x41;
constexpr uint8_t SEEK = 0x42;   // AL: from the start (0), the position (1) or the end (2)
constexpr uint8_t IOCTL = 0x44;  // AL=00h: device information
constexpr uint8_t ALLOCATE = 0x48;
constexpr uint8_t FREE = 0x49;
constexpr uint8_t EXIT = 0x4C;
constexpr uint8_t TRUENAME = 0x60;
}  // namespace dosfn

// DOS error codes (AX with carry set).
namespace doserr {
constexpr uint16_t NONE = 0;  // success: carry clear
constexpr uint16_t FILE_NOT_FOUND = 2;
constexpr uint16_t PATH_NOT_FOUND = 3;
constexpr uint16_t TOO_MANY_OPEN = 4;
constexpr uint16_t ACCESS_DENIED = 5;
constexpr uint16_t INVALID_HANDLE = 6;
constexpr uint16_t NO_MEMORY = 8;
constexpr uint16_t INVALID_BLOCK = 9;
constexpr uint16_t INVALID_FUNCTION = 1;
constexpr uint16_t INVALID_DRIVE = 15;
}  // namespace doserr

// Access modes of AH=3Dh (AL bits 0-2).
namespace dosaccess {
constexpr uint8_t READ = 0;
constexpr uint8_t WRITE = 1;
constexpr uint8_t READ_WRITE = 2;
constexpr uint8_t MASK = 7;
}  // namespace dosaccess

constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;
constexpr size_t DOS_PATH_MAX = 128;

// int 33h (AX).
namespace mousefn {
constexpr uint16_t RESET = 0x0000;
constexpr uint16_t SHOW = 0x0001;
constexpr uint16_t HIDE = 0x0002;
constexpr uint16_t STATUS = 0x0003;
constexpr uint16_t SET_POSITION = 0x0004;
constexpr uint16_t X_RANGE = 0x0007;
constexpr uint16_t Y_RANGE = 0x0008;
}  // namespace mousefn

// int 67h (AH).
namespace emsfn {
constexpr uint8_t GET_STATUS = 0x40;
constexpr uint8_t GET_PAGE_FRAME = 0x41;
constexpr uint8_t GET_PAGE_COUNTS = 0x42;
constexpr uint8_t ALLOCATE_PAGES = 0x43;
constexpr uint8_t MAP_PAGE = 0x44;
constexpr uint8_t DEALLOCATE_PAGES = 0x45;
constexpr uint8_t GET_VERSION = 0x46;
}  // namespace emsfn

// LIM status codes (AH).
namespace emsstatus {
constexpr uint8_t OK = 0x00;
constexpr uint8_t INVALID_HANDLE = 0x83;
constexpr uint8_t UNDEFINED_FUNCTION = 0x84;
constexpr uint8_t NO_MORE_HANDLES = 0x85;
constexpr uint8_t NOT_ENOUGH_TOTAL = 0x87;
constexpr uint8_t NOT_ENOUGH_FREE = 0x88;
constexpr uint8_t ZERO_PAGES = 0x89;
constexpr uint8_t LOGICAL_PAGE_RANGE = 0x8A;
constexpr uint8_t PHYSICAL_PAGE_RANGE = 0x8B;
}  // namespace emsstatus

// The run record: ports of the machine's own that a program may tell what
// happened through (on a real PC, writes to unused ports that do nothing).
// Up to RECORD_WORDS_MAX words go to RECORD_ARGUMENT, each low byte first;
// then the event's number to RECORD_EVENT.
constexpr uint16_t RECORD_EVENT = 0x538;
constexpr uint16_t RECORD_ARGUMENT = 0x539;
constexpr uint16_t RECORD_LAST_PORT = 0x53F;
constexpr size_t RECORD_WORDS_MAX = 4;

namespace recorded {
constexpr uint8_t IMAGE_BEGUN = 1;        // width, height: the store prepares for it
constexpr uint8_t IMAGE_READ = 2;         // every row of it has arrived
constexpr uint8_t IMAGE_SHOWN = 3;        // it is on the screen
constexpr uint8_t GRAPHICS_REFUSED = 4;   // no graphics mode could be entered
constexpr uint8_t MEMORY_REFUSED = 5;     // what (memfor), bytes low word, high word
constexpr uint8_t SOURCE_REFUSED = 6;     // the reader's result
constexpr uint8_t READ_STOPPED = 7;       // why (readstop), file offset low word, high word
constexpr uint8_t SAVE_ABANDONED = 8;     // Esc
constexpr uint8_t SAVE_NO_RECTANGLE = 9;  // End with none on the screen
constexpr uint8_t SAVE_ASKED = 10;        // x0, y0, x1, y1 (-1: no corner there)
constexpr uint8_t SAVE_TOO_SMALL = 11;    // width, height
constexpr uint8_t SAVE_OUTSIDE = 12;      // a corner outside the picture
constexpr uint8_t SAVE_RESULT = 13;       // the writer's result
}  // namespace recorded

// What the program could not have memory for (MEMORY_REFUSED).
namespace memfor {
constexpr uint16_t DITHER_BUFFER = 1;
constexpr uint16_t PICTURE = 2;
constexpr uint16_t EMS_TABLE = 3;
constexpr uint16_t EMS_PAGES = 4;
}  // namespace memfor

// Where the reader found the file no longer a GIF (READ_STOPPED).
namespace readstop {
constexpr uint16_t NOT_GIF = 1;          // the first byte (or the one after a prefix)
constexpr uint16_t IN_SIGNATURE = 2;     // the file ended inside it
constexpr uint16_t IN_SCREEN = 3;        // inside the screen descriptor
constexpr uint16_t IN_GLOBAL_TABLE = 4;  // inside the global colour table
constexpr uint16_t IN_EXTENSION = 5;     // inside an extension, before any image
constexpr uint16_t BEFORE_IMAGE = 6;     // between blocks, before any image
constexpr uint16_t BAD_BLOCK = 7;        // an introducer other than 2Ch, 21h, 3Bh
}  // namespace readstop
// Ports where the program tells what its screen shows: the view and the
// selection in picture pixels. On a real PC nothing answers them.
namespace viewreport {
constexpr uint16_t COMMIT = 0x530;  // any value: the record is complete
constexpr uint16_t INDEX = 0x531;   // the field the next word goes to
constexpr uint16_t LOW = 0x532;     // a word's low byte
constexpr uint16_t HIGH = 0x533;    // its high byte: the word is stored, the index moves on
constexpr uint16_t LAST_PORT = 0x537;
enum Field : uint8_t {
  STATE,
  PICTURE_WIDTH,
  PICTURE_HEIGHT,
  VIEW_X,
  VIEW_Y,
  POINTER_X,
  POINTER_Y,
  ANCHOR_X,
  ANCHOR_Y,
  CORNER_X,
  CORNER_Y,
  FIELDS
};
// STATE: no selection (the pointer alone counts), a drag under way, a
// selection kept on the screen.
constexpr uint16_t POINTING = 0;
constexpr uint16_t DRAGGING = 1;
constexpr uint16_t SELECTED = 2;
}  // namespace viewreport

// How a program run ends: DOS function 4Ch, the Ctrl-Break abort, or the
// machine giving up (a script that ran out, a display that cannot open).
// Thrown, since DOS does not come back.
struct ProgramExit {
  int status;
};

}  // namespace pc
