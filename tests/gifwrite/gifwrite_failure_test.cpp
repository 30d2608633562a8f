// Failures: each stage's result code, the file closed every time, a full
// disk never passing for a written file, and requests refused before any
// file is made.
#include <gtest/gtest.h>

#include <algorithm>

#include "gifwrite/gif_test_support.h"
#include "gifwrite/gifwrite.h"
#include "pc/dos.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using gifwrite_test::Content;
using gifwrite_test::Picture;
using testing_support::read_file;

pc::Config on_drive(const testing_support::TempDir& dir, uint64_t disk_free = UINT64_MAX) {
  pc::Config c = testing_support::test_config();
  c.drive_c = dir.path();
  c.disk_free = disk_free;
  return c;
}

struct Complete {
  std::vector<uint8_t> bytes;
  size_t data_start;  // T + 11, the first sub-block's length byte
};

Complete complete_file(const Picture& p) {
  testing_support::TempDir dir;
  testing_support::TestMachine tm(on_drive(dir));
  EXPECT_EQ(gifwrite_test::write_picture(p, "FULL.GIF"), GIF_WRITE_OK);
  std::vector<uint8_t> bytes = read_file(dir.file("FULL.GIF"));
  return {bytes, gifwrite_test::parse_layout(bytes).image_descriptor + 11};
}

// With `free` bytes left on the disk, the write fails at the stage where the
// disk fills, the file holds what fitted, and it is closed.
void write_on_full_disk(const Picture& p, const Complete& full, size_t free) {
  SCOPED_TRACE("disk free " + std::to_string(free));
  testing_support::TempDir dir;
  testing_support::TestMachine tm(on_drive(dir, free));
  int16_t want = free < full.data_start     ? GIF_WRITE_HEADER
                 : free < full.bytes.size() ? GIF_WRITE_DATA
                                            : GIF_WRITE_OK;
  EXPECT_EQ(gifwrite_test::write_picture(p, "OUT.GIF"), want);
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
  tm.m.end_program();  // a file cut short is put in place when the program ends
  size_t stored = std::min(free, full.bytes.size());
  EXPECT_EQ(
      read_file(dir.file("OUT.GIF")),
      std::vector<uint8_t>(full.bytes.begin(), full.bytes.begin() + static_cast<long>(stored)));
}

TEST(GifWriteDiskFull, EveryByteOfAOnePixelFile) {
  // The transparent colour's extension is part of the header.
  for (const auto& [p, size] : {std::pair{Picture{1, 1, 1, {0}}, size_t{35}},
                                std::pair{Picture{1, 1, 1, {0}, 1}, size_t{43}}}) {
    const Complete full = complete_file(p);
    ASSERT_EQ(full.bytes.size(), size);
    for (size_t free = 0; free <= full.bytes.size(); ++free) write_on_full_disk(p, full, free);
  }
}

TEST(GifWriteDiskFull, AcrossTheSubBlocksOfALargerFile) {
  const Picture p = gifwrite_test::make_picture(64, 64, 8, Content::noisy);
  const Complete full = complete_file(p);
  const size_t start = full.data_start;
  const size_t size = full.bytes.size();
  ASSERT_GT(size, start + 3 * 253);
  for (size_t free : {size_t{0}, size_t{13}, start - 1, start, start + 100, start + 252,
                      start + 253, start + 254, size - 2, size - 1, size})
    write_on_full_disk(p, full, free);
}

// A disk that refuses an operation, faked the way a resident program would:
// int 21h hooked, everything else passed on to DOS.
namespace failing_disk {
pc::Handler dos = nullptr;
uint8_t function = 0;  // AH of the call to refuse
int refuse_at = 0;     // which call of that function, from 1; 0 for none
int calls = 0;
bool refused = false;
int writes_after_refusal = 0;

void handler(pc::Regs& r) {
  if (refused && r.ah() == pc::dosfn::WRITE) ++writes_after_refusal;
  if (r.ah() != function || ++calls != refuse_at) return dos(r);
  // A failing close has still let the file go; a failing write stored nothing.
  if (function == pc::dosfn::CLOSE) dos(r);
  refused = true;
  r.carry = true;
  r.ax = pc::doserr::ACCESS_DENIED;
}

void install(uint8_t f, int at) {
  dos = pc::get_vector(pc::INT_DOS);
  function = f;
  refuse_at = at;
  calls = 0;
  refused = false;
  writes_after_refusal = 0;
  pc::set_vector(pc::INT_DOS, handler);
}

void remove() {
  pc::set_vector(pc::INT_DOS, dos);
}
}  // namespace failing_disk

struct RefusalCase {
  const char* name;
  uint8_t function;
  int refuse_at;  // 0: the last write of the file
  int16_t result;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class GifWriteRefusedByDos : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GifWriteRefusedByDos, StageCodeAndTheFileClosed) {
  const RefusalCase& c = GetParam();
  const Picture p = gifwrite_test::make_picture(64, 64, 8, Content::noisy);
  testing_support::TempDir dir;
  testing_support::TestMachine tm(on_drive(dir));

  // A clean pass counts the writes of the whole file.
  failing_disk::install(pc::dosfn::WRITE, 0);
  ASSERT_EQ(gifwrite_test::write_picture(p, "OUT.GIF"), GIF_WRITE_OK);
  const int total_writes = failing_disk::calls;
  const std::vector<uint8_t> full = read_file(dir.file("OUT.GIF"));
  failing_disk::remove();

  failing_disk::install(c.function, c.refuse_at > 0 ? c.refuse_at : total_writes);
  EXPECT_EQ(gifwrite_test::write_picture(p, "OUT.GIF"), c.result);
  failing_disk::remove();
  EXPECT_EQ(tm.m.dos.open_files(), 0u);
  if (c.function == pc::dosfn::WRITE) {
    EXPECT_EQ(failing_disk::writes_after_refusal, 0) << "went on writing after a refused write";
  } else {
    EXPECT_EQ(read_file(dir.file("OUT.GIF")), full);
  }
}

// The header makes 20 writes: signature 1, screen descriptor 7, colour
// table 1, image descriptor and code size 11.
INSTANTIATE_TEST_SUITE_P(
    Stages, GifWriteRefusedByDos,
    ::testing::Values(RefusalCase{"Signature", pc::dosfn::WRITE, 1, GIF_WRITE_HEADER},
                      RefusalCase{"ColourTable", pc::dosfn::WRITE, 9, GIF_WRITE_HEADER},
                      RefusalCase{"CodeSize", pc::dosfn::WRITE, 20, GIF_WRITE_HEADER},
                      RefusalCase{"FirstSubBlock", pc::dosfn::WRITE, 21, GIF_WRITE_DATA},
                      RefusalCase{"SecondSubBlock", pc::dosfn::WRITE, 22, GIF_WRITE_DATA},
                      RefusalCase{"Trailer", pc::dosfn::WRITE, 0, GIF_WRITE_DATA},
                      RefusalCase{"Close", pc::dosfn::CLOSE, 1, GIF_WRITE_CLOSE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifWriteCreate, ANameThatCannotBeCreatedGivesOneAndNoFile) {
  testing_support::TempDir dir;
  testing_support::TestMachine tm(on_drive(dir));
  const Picture p{1, 1, 1, {0}};
  for (const char* name : {"NODIR\\OUT.GIF", "D:OUT.GIF"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(gifwrite_test::write_picture(p, name), GIF_WRITE_CREATE);
    EXPECT_EQ(tm.m.dos.open_files(), 0u);
  }
  EXPECT_FALSE(testing_support::file_exists(dir.file("OUT.GIF")));
  EXPECT_FALSE(testing_support::file_exists(dir.file("NODIR")));
}

// Refused requests: no file made, an old one of the same name left as it was.
class GifWriteRequestRefused : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  testing_support::TestMachine tm{on_drive(dir)};
  const std::vector<uint8_t> old_file = std::vector<uint8_t>(40, 0x5A);

  void SetUp() override { testing_support::write_file(dir.file("OLD.GIF"), old_file); }

  void expect_refused(const GifWriteRequest& r) {
    EXPECT_EQ(gif_write(&r), GIF_WRITE_REQUEST);
    EXPECT_EQ(tm.m.dos.open_files(), 0u);
    EXPECT_EQ(read_file(dir.file("OLD.GIF")), old_file);
  }
};

TEST_F(GifWriteRequestRefused, DepthOutsideOneToEight) {
  const Picture p{2, 2, 8, {1, 2, 3, 4}};
  for (int16_t depth : {0, 9, -1, 16, 256}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    gifwrite_test::serve(p.values);
    GifWriteRequest r = gifwrite_test::request_for(p, "OLD.GIF");
    r.bits_per_pixel = depth;
    expect_refused(r);
    EXPECT_EQ(gifwrite_test::source_calls(), 0u);
  }
}

TEST_F(GifWriteRequestRefused, ASourceWithNoPixel) {
  const Picture p{1, 1, 4, {}};
  gifwrite_test::serve(p.values);
  expect_refused(gifwrite_test::request_for(p, "OLD.GIF"));
}

// The machine starts the program with no source registered.
TEST_F(GifWriteRequestRefused, NoSourceRegistered) {
  const Picture p{1, 1, 4, {}};
  expect_refused(gifwrite_test::request_for(p, "OLD.GIF"));
}

}  // namespace
