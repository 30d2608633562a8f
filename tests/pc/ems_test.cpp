// The expanded-memory manager answers with the LIM status codes.
#include <gtest/gtest.h>

#include "pc/ems.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

pc::Regs ems(uint8_t function, uint16_t bx = 0, uint16_t dx = 0, uint8_t al = 0) {
  pc::Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.bx = bx;
  r.dx = dx;
  pc::int86(pc::INT_EMS, r);
  return r;
}

TEST(Ems, PagesAreAllocatedMappedAndGivenBack) {
  pc::Config c = testing_support::test_config();
  c.ems_kb = 64;  // 4 pages
  TestMachine tm(c);
  EXPECT_EQ(ems(pc::emsfn::GET_STATUS).ah(), pc::emsstatus::OK);
  pc::Regs frame = ems(pc::emsfn::GET_PAGE_FRAME);
  EXPECT_EQ(frame.bx, 0xD000);
  pc::Regs counts = ems(pc::emsfn::GET_PAGE_COUNTS);
  EXPECT_EQ(counts.dx, 4);
  EXPECT_EQ(counts.bx, 4);

  pc::Regs a = ems(pc::emsfn::ALLOCATE_PAGES, 3);
  ASSERT_EQ(a.ah(), pc::emsstatus::OK);
  EXPECT_EQ(ems(pc::emsfn::GET_PAGE_COUNTS).bx, 1);
  EXPECT_EQ(ems(pc::emsfn::ALLOCATE_PAGES, 2).ah(), pc::emsstatus::NOT_ENOUGH_FREE);
  EXPECT_EQ(ems(pc::emsfn::ALLOCATE_PAGES, 5).ah(), pc::emsstatus::NOT_ENOUGH_TOTAL);

  // What is written through the frame stays with its logical page.
  ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, 0, a.dx, 0).ah(), pc::emsstatus::OK);
  pc::poke(pc::FarPtr{0xD000, 10}, 0x11);
  ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, 1, a.dx, 0).ah(), pc::emsstatus::OK);
  pc::poke(pc::FarPtr{0xD000, 10}, 0x22);
  ems(pc::emsfn::MAP_PAGE, 0, a.dx, 0);
  EXPECT_EQ(pc::peek(pc::FarPtr{0xD000, 10}), 0x11);
  // Another handle's page of the same number is a page of its own, and a
  // fresh one reads as zeros.
  pc::Regs b = ems(pc::emsfn::ALLOCATE_PAGES, 1);
  ASSERT_EQ(b.ah(), pc::emsstatus::OK);
  ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, 0, b.dx, 0).ah(), pc::emsstatus::OK);
  EXPECT_EQ(pc::peek(pc::FarPtr{0xD000, 10}), 0x00);
  pc::poke(pc::FarPtr{0xD000, 10}, 0x33);
  // Given back while mapped, its number comes again with the next
  // allocation, whose page 0 is mapped afresh.
  EXPECT_EQ(ems(pc::emsfn::DEALLOCATE_PAGES, 0, b.dx).ah(), pc::emsstatus::OK);
  pc::Regs again = ems(pc::emsfn::ALLOCATE_PAGES, 1);
  ASSERT_EQ(again.dx, b.dx);
  ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, 0, again.dx, 0).ah(), pc::emsstatus::OK);
  EXPECT_EQ(pc::peek(pc::FarPtr{0xD000, 10}), 0x00);
  ems(pc::emsfn::MAP_PAGE, 0, a.dx, 0);
  EXPECT_EQ(pc::peek(pc::FarPtr{0xD000, 10}), 0x11);
  EXPECT_EQ(ems(pc::emsfn::DEALLOCATE_PAGES, 0, again.dx).ah(), pc::emsstatus::OK);

  EXPECT_EQ(ems(pc::emsfn::MAP_PAGE, 3, a.dx, 0).ah(), pc::emsstatus::LOGICAL_PAGE_RANGE);
  EXPECT_EQ(ems(pc::emsfn::MAP_PAGE, 0, a.dx, 4).ah(), pc::emsstatus::PHYSICAL_PAGE_RANGE);
  EXPECT_EQ(ems(pc::emsfn::MAP_PAGE, 0, 77, 0).ah(), pc::emsstatus::INVALID_HANDLE);

  EXPECT_EQ(ems(pc::emsfn::DEALLOCATE_PAGES, 0, a.dx).ah(), pc::emsstatus::OK);
  EXPECT_EQ(pc::peek(pc::FarPtr{0xD000, 10}), 0xFF);  // nothing mapped any more
  EXPECT_EQ(ems(pc::emsfn::DEALLOCATE_PAGES, 0, a.dx).ah(), pc::emsstatus::INVALID_HANDLE);
}

TEST(Ems, EachPhysicalPageIsItsOwnSixteenKilobytesOfTheFrame) {
  TestMachine tm;
  pc::Regs a = ems(pc::emsfn::ALLOCATE_PAGES, 4);
  ASSERT_EQ(a.ah(), pc::emsstatus::OK);
  // Logical page p at physical page 3 - p; each window marked at both ends.
  auto window = [](int physical, uint16_t offset) {
    return pc::FarPtr{static_cast<uint16_t>(0xD000 + physical * 0x400), offset};
  };
  for (uint16_t p = 0; p < 4; ++p) {
    ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, p, a.dx, static_cast<uint8_t>(3 - p)).ah(),
              pc::emsstatus::OK);
    pc::poke(window(3 - p, 0), static_cast<uint8_t>(0x10 + p));
    pc::poke(window(3 - p, 0x3FFF), static_cast<uint8_t>(0x20 + p));
  }
  // The other way round, each logical page shows what was written to it.
  for (uint16_t p = 0; p < 4; ++p)
    ASSERT_EQ(ems(pc::emsfn::MAP_PAGE, p, a.dx, static_cast<uint8_t>(p)).ah(), pc::emsstatus::OK);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(pc::peek(window(p, 0)), 0x10 + p) << p;
    EXPECT_EQ(pc::peek(window(p, 0x3FFF)), 0x20 + p) << p;
  }
}

// Given back either way; named only when the machine's diagnostics are asked for.
TEST(Ems, AHandleLeftAtTheEndIsGivenBackAndReportedOnlyWhenAsked) {
  for (bool diagnostics : {false, true}) {
    SCOPED_TRACE(diagnostics);
    pc::Config config = testing_support::test_config();
    config.diagnostics = diagnostics;
    TestMachine tm(config);
    pc::Regs a = ems(pc::emsfn::ALLOCATE_PAGES, 2);
    ASSERT_EQ(a.ah(), pc::emsstatus::OK);
    tm.m.end_program();
    EXPECT_EQ(tm.console.find("EMS handle 1 still held 2 pages") != std::string::npos, diagnostics);
    EXPECT_TRUE(tm.m.ems->allocated().empty());
  }
}

}  // namespace
