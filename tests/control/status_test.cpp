// The status line and the bar's one-cell-a-quotient rule.
#include <gtest/gtest.h>

#include <string>

#include "control/status.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// A bar's cells, as code page 437's 0xDB and 0xB2 reach standard output.
const std::string FULL = "█";
const std::string EMPTY_BAR = [] {
  std::string bar = " ";
  for (int i = 0; i < 20; ++i) bar += "▓";
  return bar + std::string(20, '\b');
}();

long count(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Filled cells of a bar over `total` rows.
long bar(TestMachine& tm, uint16_t total) {
  tm.output.clear();
  progress_begin();
  for (uint16_t i = 0; i < total; ++i) progress_step(i, total);
  return count(tm.output, FULL);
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
  EXPECT_EQ(tm.output, EMPTY_BAR);
}

TEST(Status, MessagesGoToTheScreenAndBarsToStandardOutput) {
  TestMachine tm;
  status_print("\rReading %s", "CAT.GIF");
  progress_begin();
  progress_step(0, 1);
  tm.m.console.flush();
  EXPECT_EQ(tm.console, "\x1b[K\rReading CAT.GIF");
  EXPECT_EQ(tm.output.find("Reading"), std::string::npos);
  EXPECT_EQ(tm.output, EMPTY_BAR);
}

}  // namespace
