// DOS as registers (the int 21h dispatcher) and as procedures (what each
// service does with the host's files, its read-ahead and gathered writes).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pc/dos.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestMachine;

// Tests DOS at two levels: int 21h calls with hand-filled registers, and direct calls to the
// services of pc::Dos. File names for the register calls and data for both go through the transfer
// buffer in the machine's memory, so a test copies bytes in before a call and out after it. Host
// files in a temporary folder show what really reached the disk.
constexpr pc::FarPtr NAME = pc::TRANSFER_BUFFER;
// In the same segment as NAME, so truename can take its input and give its output with one value
// in DS and ES.
constexpr pc::FarPtr DATA{pc::TRANSFER_BUFFER.seg, 0x0100};

TEST(DosServices, TheDispatcherUnpacksEveryFunction) {
  struct Case {
    const char* what;
    uint16_t ax, bx, cx;
    const char* name;  // at DS:DX and DS:SI, or nullptr
    bool carry;
    uint16_t ax_out;  // when carry or checked
  };
  // clang-format off
  const Case cases[] = {
      {"open for reading",        0x3D00, 0,      0, "A.GIF",       false, 5},
      {"open, bad access mode",   0x3D03, 0,      0, "A.GIF",       true,  pc::doserr::INVALID_FUNCTION},
      {"open a missing file",     0x3D00, 0,      0, "NONE.GIF",    true,  pc::doserr::FILE_NOT_FOUND},
      {"create in no folder",     0x3C00, 0,      0, "NODIR\\X.GIF", true, pc::doserr::PATH_NOT_FOUND},
      {"open on drive A:",        0x3D00, 0,      0, "A:\\X.GIF",   true,  pc::doserr::INVALID_DRIVE},
      {"close a free handle",     0x3E00, 7,      0, nullptr,       true,  pc::doserr::INVALID_HANDLE},
      {"read a free handle",      0x3F00, 9,      4, nullptr,       true,  pc::doserr::INVALID_HANDLE},
      {"write past the handles",  0x4000, 99,     4, nullptr,       true,  pc::doserr::INVALID_HANDLE},
      {"write to NUL (handle 4)", 0x4000, 4,      4, nullptr,       false, 4},
      {"delete a device",         0x4100, 0,      0, "NUL",         true,  pc::doserr::ACCESS_DENIED},
      {"delete a missing file",   0x4100, 0,      0, "NONE.GIF",    true,  pc::doserr::FILE_NOT_FOUND},
      {"IOCTL other than 00h",    0x4401, 1,      0, nullptr,       true,  pc::doserr::INVALID_FUNCTION},
      {"IOCTL of a free handle",  0x4400, 12,     0, nullptr,       true,  pc::doserr::INVALID_HANDLE},
      {"allocate too much",       0x4800, 0xFFFF, 0, nullptr,       true,  pc::doserr::NO_MEMORY},
      {"free no block",           0x4900, 0,      0, nullptr,       true,  pc::doserr::INVALID_BLOCK},
      {"truename on drive A:",    0x6000, 0,      0, "A:\\X.GIF",   true,  pc::doserr::INVALID_DRIVE},
      {"an unknown function",     0x9900, 0,      0, nullptr,       true,  pc::doserr::INVALID_FUNCTION},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder and machine for each row, so handle numbers and files do not depend on the rows
    // before.
    TempDir dir;
    testing_support::write_file(dir.file("A.GIF"), {'h', 'i'});
    TestMachine tm(testing_support::test_config(dir.path()));
    // The length includes the closing zero, which is where DOS stops reading a name.
    if (c.name) pc::write_block(NAME, c.name, std::strlen(c.name) + 1);
    pc::Regs r;
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    r.ds = r.es = NAME.seg;
    // Open, create and delete take the name at DS:DX, truename at DS:SI. Setting both lets one
    // loop serve every row.
    r.dx = r.si = NAME.off;
    r.di = DATA.off;
    pc::int86(pc::INT_DOS, r);
    EXPECT_EQ(r.carry, c.carry);
    // AX is compared in every row. With carry it is the error code, otherwise the answer: 5 for
    // the first file opened, since the standard handles 0 to 4 come before it.
    EXPECT_EQ(r.ax, c.ax_out);
  }
}

TEST(DosServices, TheDispatcherPacksEachAnswer) {
  TempDir dir;
  testing_support::write_file(dir.file("A.GIF"), {'h', 'i'});
  TestMachine tm(testing_support::test_config(dir.path()));
  pc::write_block(NAME, "A.GIF", 6);
  pc::Regs r;
  r.ax = 0x3D00;  // open: AX the handle
  r.ds = NAME.seg;
  r.dx = NAME.off;
  pc::int86(pc::INT_DOS, r);
  ASSERT_FALSE(r.carry);
  uint16_t handle = r.ax;
  // Cleared between calls, so that no answer checked later can be left over from the call before.
  r = {};
  r.ax = 0x3F00;  // read: AX the count, the bytes at DS:DX
  r.bx = handle;
  r.cx = 10;
  r.ds = DATA.seg;
  r.dx = DATA.off;
  pc::int86(pc::INT_DOS, r);
  EXPECT_FALSE(r.carry);
  // Ten bytes were asked for and the file has two. A short count without carry is how DOS reports
  // the end of a file.
  EXPECT_EQ(r.ax, 2);
  // Words are stored low byte first, so 'h' (0x68) and 'i' (0x69) read as 0x6968.
  EXPECT_EQ(pc::peekw(DATA), 'h' | 'i' << 8);
  r = {};
  r.ax = 0x4400;  // device information: in DX and AX
  r.bx = handle;
  pc::int86(pc::INT_DOS, r);
  EXPECT_EQ(r.dx, pc::DEVINFO_DRIVE_C);
  EXPECT_EQ(r.ax, pc::DEVINFO_DRIVE_C);
  r = {};
  r.ax = 0x4800;  // allocate too much: BX the largest block
  r.bx = 0xFFFF;
  pc::int86(pc::INT_DOS, r);
  EXPECT_TRUE(r.carry);
  // Blocks are measured in 16-byte paragraphs, 64 to the kilobyte: 560 KB is 35840 of them.
  EXPECT_EQ(r.bx, 560 * 64);
  r = {};
  r.ax = 0x6000;  // truename: the name at ES:DI
  r.ds = r.es = NAME.seg;
  r.si = NAME.off;
  r.di = DATA.off;
  pc::int86(pc::INT_DOS, r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(pc::peek(DATA), '\\');
}

std::vector<uint8_t> random_bytes(size_t n) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Odd-sized calls across many host buffers give back the file exactly.
TEST(DosServices, ReadsAndWritesAcrossTheHostBuffersKeepEveryByte) {
  TempDir dir;
  std::vector<uint8_t> bytes = random_bytes(3 * pc::DOS_IO_BUFFER + 12345);
  testing_support::write_file(dir.file("IN.GIF"), bytes);
  TestMachine tm(testing_support::test_config(dir.path()));
  pc::Dos& dos = tm.m.dos;
  uint16_t in = 0, out = 0, n = 0;
  ASSERT_EQ(dos.open_file("IN.GIF", pc::dosaccess::READ, &in), pc::doserr::NONE);
  ASSERT_EQ(dos.create_file("OUT.GIF", &out), pc::doserr::NONE);
  std::vector<uint8_t> got;
  // The sizes run 1, 4, 13, 40, 121 and so on, up to 16000 at most. The + 1 keeps a size from
  // being 0, for which n < chunk could never end the loop.
  for (uint16_t chunk = 1;; chunk = static_cast<uint16_t>(chunk * 3 % 16000 + 1)) {
    ASSERT_EQ(dos.read_file(in, DATA, chunk, &n), pc::doserr::NONE);
    std::vector<uint8_t> part(n);
    pc::read_block(DATA, part.data(), n);
    got.insert(got.end(), part.begin(), part.end());
    uint16_t written = 0;
    ASSERT_EQ(dos.write_file(out, DATA, n, &written), pc::doserr::NONE);
    EXPECT_EQ(written, n);
    // Tested after the write, so the last short part is copied too. If the file ends exactly with
    // a chunk, the next read gives 0, and the write of 0 bytes only cuts OUT.GIF where it already
    // ends.
    if (n < chunk) break;
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(dos.close_file(in), pc::doserr::NONE);
  EXPECT_EQ(dos.close_file(out), pc::doserr::NONE);
  // Compared only after the close, by which time all gathered writes must have reached the host
  // file.
  EXPECT_EQ(testing_support::read_file(dir.file("OUT.GIF")), bytes);
  EXPECT_EQ(dos.close_file(out), pc::doserr::INVALID_HANDLE);
}

// What was read ahead is not where the program is: a write or a cut after a
// read lands at the program's position.
TEST(DosServices, AWriteAfterAReadLandsWhereTheProgramIs) {
  TempDir dir;
  std::vector<uint8_t> bytes = random_bytes(100000);
  testing_support::write_file(dir.file("F.GIF"), bytes);
  TestMachine tm(testing_support::test_config(dir.path()));
  pc::Dos& dos = tm.m.dos;
  uint16_t h = 0, n = 0;
  ASSERT_EQ(dos.open_file("F.GIF", pc::dosaccess::READ_WRITE, &h), pc::doserr::NONE);
  ASSERT_EQ(dos.read_file(h, DATA, 10, &n), pc::doserr::NONE);
  pc::write_block(DATA, "XY", 2);
  ASSERT_EQ(dos.write_file(h, DATA, 2, &n), pc::doserr::NONE);
  ASSERT_EQ(dos.read_file(h, DATA, 3, &n), pc::doserr::NONE);
  std::vector<uint8_t> after(3);
  pc::read_block(DATA, after.data(), 3);
  EXPECT_EQ(after, std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 15));
  // Writing zero bytes sets the file's length to the current position: 10 read, 2 written and 3
  // read make 15.
  ASSERT_EQ(dos.write_file(h, DATA, 0, &n), pc::doserr::NONE);  // cut at 15
  EXPECT_EQ(dos.close_file(h), pc::doserr::NONE);
  std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 15);
  want[10] = 'X';
  want[11] = 'Y';
  EXPECT_EQ(testing_support::read_file(dir.file("F.GIF")), want);
}

TEST(DosServices, AFullDiskAnswersTheShortCountAtTheCallThatFills) {
  TempDir dir;
  pc::Config c = testing_support::test_config(dir.path());
  c.disk_free = 70000;
  TestMachine tm(c);
  pc::Dos& dos = tm.m.dos;
  uint16_t h = 0, n = 0;
  ASSERT_EQ(dos.create_file("FULL.GIF", &h), pc::doserr::NONE);
  std::vector<uint16_t> counts;
  for (int i = 0; i < 6; ++i) {
    // Running out of space is no error in DOS: the call still answers NONE, and only the count
    // shows it.
    ASSERT_EQ(dos.write_file(h, DATA, 16000, &n), pc::doserr::NONE);
    counts.push_back(n);
  }
  // Four full writes use 64000 of the 70000 bytes, the fifth gets the last 6000 and the sixth
  // nothing.
  EXPECT_EQ(counts, (std::vector<uint16_t>{16000, 16000, 16000, 16000, 6000, 0}));
  EXPECT_EQ(dos.disk_free(), 0u);
}

TEST(DosServices, MemoryBlocksSplitAndMerge) {
  TestMachine tm(testing_support::test_config());
  pc::Dos& dos = tm.m.dos;
  uint16_t a = 0, b = 0, largest = 0;
  ASSERT_EQ(dos.allocate(100, &a, &largest), pc::doserr::NONE);
  ASSERT_EQ(dos.allocate(100, &b, &largest), pc::doserr::NONE);
  // Sizes and segments both count paragraphs, so the second block starts exactly 100 after the
  // first.
  EXPECT_EQ(b, a + 100);
  EXPECT_EQ(dos.free_block(a), pc::doserr::NONE);
  EXPECT_EQ(dos.free_block(a), pc::doserr::INVALID_BLOCK);
  EXPECT_EQ(dos.free_block(b), pc::doserr::NONE);
  uint16_t all = 0;
  // No arena of 560 KB can hold 0xFFFF paragraphs, so this takes nothing and only asks for the
  // largest free block. Had the two freed blocks not merged with the rest, it would be smaller
  // than the whole.
  EXPECT_EQ(dos.allocate(0xFFFF, &all, &largest), pc::doserr::NO_MEMORY);
  EXPECT_EQ(largest, 560 * 64);  // one block again
}

}  // namespace
