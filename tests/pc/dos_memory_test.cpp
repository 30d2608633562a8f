// Memory blocks of the conventional arena, and the heaps on them.
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Checks conventional memory through the heap calls and int 21h: its size, large blocks and a
// refused free.
TEST(DosMemory, TheArenaHasTheConfiguredSizeAndGivesItBack) {
  pc::Config c = testing_support::test_config();
  c.conv_kb = 100;
  TestMachine tm(c);
  EXPECT_EQ(platform::far_core_left(), 100u * 1024);
  pc::FarPtr a = platform::far_alloc(60000);
  pc::FarPtr b = platform::far_alloc(30000);
  ASSERT_FALSE(a.is_null());
  ASSERT_FALSE(b.is_null());
  // 100 KB is 102400 bytes, so 12400 are left here and 20000 cannot fit.
  EXPECT_TRUE(platform::far_alloc(20000).is_null());
  // The sum is exact because both sizes are whole 16-byte paragraphs, 3750 and 1875.
  EXPECT_EQ(platform::far_core_left(), 100u * 1024 - 60000 - 30000);
  platform::far_free(a);
  platform::far_free(b);
  EXPECT_EQ(platform::far_core_left(), 100u * 1024);
}

TEST(DosMemory, BlocksLargerThanOneSegmentAreContiguous) {
  TestMachine tm;
  pc::FarPtr big = platform::far_alloc(200000);
  ASSERT_FALSE(big.is_null());
  EXPECT_NE(pc::region(big, 200000, pc::PAGE_READ | pc::PAGE_WRITE), nullptr);
}

TEST(DosMemory, FreeingAnUnknownBlockFails) {
  TestMachine tm;
  pc::Regs r;
  // Function 49h frees the block whose segment is in ES.
  r.ax = 0x4900;
  r.es = 0x1234;
  pc::int86(pc::INT_DOS, r);
  EXPECT_TRUE(r.carry);
}

}  // namespace
