// The status line and the bar's one-cell-a-quotient rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "control/status.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

constexpr char FULL = '\xDB';

// Filled cells of a bar over `total` rows.
long bar(TestMachine& tm, uint16_t total) {
  tm.output.clear();
  progress_begin();
  for (uint16_t i = 0; i < total; ++i) progress_step(i, total);
  return std::count(tm.output.begin(), tm.output.end(), FULL);
}

TEST(Status, ABarFillsOneCellForEachNewQuotient) {
  struct Case {
    uint16_t rows;
    long first_bar, later_bar;
  };
  const Case cases[] = {{20, 19, 20}, {10, 9, 10}, {1, 0, 1}, {2000, 19, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TestMachine tm;
    progress_last = 0;  // the run's first bar
    EXPECT_EQ(bar(tm, c.rows), c.first_bar);
    bar(tm, 20);  // a bar before leaves its last quotient, 19
    EXPECT_EQ(bar(tm, c.rows), c.later_bar);
  }
}

TEST(Status, TheBarStartsWithABlankAndTwentyEmptyCells) {
  TestMachine tm;
  progress_begin();
  EXPECT_EQ(tm.output, " " + std::string(20, '\xB2') + std::string(20, '\b'));
}

TEST(Status, MessagesGoToTheScreenAndBarsToStandardOutput) {
  TestMachine tm;
  status_print("\rReading %s", "CAT.GIF");
  progress_begin();
  progress_step(0, 1);
  tm.m.console.flush();
  EXPECT_EQ(tm.console, "\x1b[K\rReading CAT.GIF");
  EXPECT_EQ(tm.output.find("Reading"), std::string::npos);
  EXPECT_EQ(tm.output.size(), 41u);
}

}  // namespace
