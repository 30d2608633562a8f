// The EMS wrappers against drivers that misbehave, hooked on int 67h the way
// a resident program would.
#include <gtest/gtest.h>

#include "pc/ems.h"
#include "store/ems.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Puts a fake handler in front of the real EMS driver and checks what the wrappers return and how
// many int 67h calls they make for it. HookedEms installs the fake on a new machine and clears the
// counts; fake_ems counts every call by function number, refuses the ones a test has asked it to,
// and passes the rest on. The state is global because a handler is a plain function.
pc::Handler real_ems = nullptr;
int calls[256];
int refusals_left = 0;  // of the next deallocations
bool counts_fail = false;

void fake_ems(pc::Regs& r) {
  uint8_t function = r.ah();
  // Counted before any refusal, so refused calls show in the totals too.
  ++calls[function];
  if (function == pc::emsfn::DEALLOCATE_PAGES && refusals_left > 0) {
    --refusals_left;
    r.set_ah(pc::emsstatus::INVALID_HANDLE);
    return;
  }
  if (function == pc::emsfn::GET_PAGE_COUNTS && counts_fail) {
    r.set_ah(pc::emsstatus::UNDEFINED_FUNCTION);
    return;
  }
  real_ems(r);
}

struct HookedEms {
  TestMachine tm;
  HookedEms() {
    // tm is a member and already built here, so the vector holds the machine's own driver; it must
    // be saved before it is replaced.
    real_ems = pc::get_vector(pc::INT_EMS);
    pc::set_vector(pc::INT_EMS, fake_ems);
    std::fill(std::begin(calls), std::end(calls), 0);
  }
};

TEST(EmsWrappers, ReleaseTriesFiveTimesAtMost) {
  struct Case {
    int refusals;
    int calls;
    int16_t result;
  };
  // With 4 refusals the fifth call succeeds; with 5 the wrapper gives up and returns 0 without a
  // sixth.
  const Case cases[] = {{0, 1, 1}, {4, 5, 1}, {5, 5, 0}, {100, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    HookedEms h;
    uint16_t handle = ems_allocate(1);
    ASSERT_NE(handle, 0);
    refusals_left = c.refusals;
    EXPECT_EQ(ems_release(handle), c.result);
    EXPECT_EQ(calls[pc::emsfn::DEALLOCATE_PAGES], c.calls);
  }
}

TEST(EmsWrappers, TheTotalPageCountIsAskedOnceAndAFailureNotCached) {
  HookedEms h;
  counts_fail = true;
  EXPECT_EQ(ems_allocate(1), 0);
  EXPECT_EQ(ems_total_pages(), -1);
  // One question from ems_allocate and one from ems_total_pages: the failed answer was not kept.
  EXPECT_EQ(calls[pc::emsfn::GET_PAGE_COUNTS], 2);
  EXPECT_EQ(calls[pc::emsfn::ALLOCATE_PAGES], 0);
  counts_fail = false;
  EXPECT_NE(ems_allocate(1), 0);
  EXPECT_NE(ems_allocate(1), 0);
  // The first allocation asks once more and succeeds, and the second uses the total it kept.
  EXPECT_EQ(calls[pc::emsfn::GET_PAGE_COUNTS], 3);
  counts_fail = false;
}

TEST(EmsWrappers, RequestsBeyondTheTotalNeverReachTheDriver) {
  HookedEms h;
  int16_t total = ems_total_pages();
  EXPECT_EQ(ems_allocate(static_cast<int16_t>(total + 1)), 0);
  EXPECT_EQ(calls[pc::emsfn::ALLOCATE_PAGES], 0);
}

TEST(EmsWrappers, PhysicalPagesOutsideTheFrameNeverReachTheDriver) {
  HookedEms h;
  uint16_t handle = ems_allocate(1);
  // The frame has four physical pages, 0 to 3, so 4 and -1 are the nearest values outside it.
  EXPECT_EQ(ems_map_page(handle, 4, 0), 0);
  EXPECT_EQ(ems_map_page(handle, -1, 0), 0);
  EXPECT_EQ(calls[pc::emsfn::MAP_PAGE], 0);
  EXPECT_EQ(ems_map_page(handle, 0, 0), 1);
  EXPECT_EQ(calls[pc::emsfn::MAP_PAGE], 1);
}

TEST(EmsWrappers, PresenceIsTheCharacterDeviceNotAFileOfItsName) {
  testing_support::TempDir dir;
  // A file of the driver's device name can be opened like the device, so a successful open alone
  // does not prove that the driver is there.
  testing_support::write_file(dir.file("EMMXXXX0"), {1, 2, 3});
  pc::Config c = testing_support::test_config();
  c.drive_c = dir.path();
  c.ems_kb = 0;
  {
    TestMachine tm(c);
    EXPECT_EQ(ems_present(), 0);
    EXPECT_EQ(tm.m.dos.open_files(), 0u);  // the handle was closed again
    EXPECT_TRUE(ems_page_frame().is_null());
    EXPECT_EQ(ems_status_ok(), 0);
  }
  c.ems_kb = 1024;
  TestMachine tm(c);
  // The file still exists, and the device of the same name takes precedence.
  EXPECT_EQ(ems_present(), 1);
  EXPECT_EQ(ems_status_ok(), 1);
  EXPECT_EQ(ems_page_frame(), (pc::FarPtr{pc::EMS_FRAME_SEGMENT, 0}));
}

}  // namespace
