// What the normal screen gets after a run on the alternate screen: the
// program's last status lines, as plain text has them, and not its banner.
#include <gtest/gtest.h>

#include <functional>

#include "control/status.h"
#include "host/alternate_screen.h"
#include "platform/console.h"
#include "support/test_machine.h"

namespace {

// Plays short runs on a test machine and checks the text that host::last_status_lines makes from
// its console. Most runs begin with this banner, whose clearing of the screen marks where the
// wanted lines start. Expected text ends each line with CR LF and has the block characters as
// Unicode.
void banner() {
  platform::con_clear_screen();
  platform::con_printf("\r\n\xDA\xC4\xBF\r\n\xB3 Snipora \xB3\r\n\xC0\xC4\xD9\r\n");
}

struct Case {
  const char* what;
  std::function<void()> run;
  const char* lines;
};

TEST(StatusLines, TheLinesAfterTheBannerAsAStreamWouldHaveThem) {
  const Case cases[] = {
      {"the banner alone", banner, ""},
      {"a status line with its bar drawn back over",
       [] {
         banner();
         status_print("\rSaving fragment to PART.GIF");
         // Three B2 cells are drawn, three backspaces return to the first, and two DB cells
         // replace two of them. What stays is DB DB B2, two full blocks and one shaded.
         platform::con_printf(" \xB2\xB2\xB2\b\b\b\xDB\xDB");
       },
       "Saving fragment to PART.GIF \u2588\u2588\u2593\r\n"},
      {"a line written over: both",
       [] {
         banner();
         status_print("\rSaving fragment to PART.GIF");
         // The leading carriage return puts this text over the first on a screen, but the expected
         // text keeps both, each on its own line.
         status_print("\rError 5 creating PART.GIF");
       },
       "Saving fragment to PART.GIF\r\nError 5 creating PART.GIF\r\n"},
      {"the abort line under the reading",
       [] {
         banner();
         status_print("\rReading BIG.GIF");
         platform::con_printf("\r\n[ Program Aborted ]\r\n");
       },
       "Reading BIG.GIF\r\n[ Program Aborted ]\r\n"},
      {"only what came since the screen was cleared",
       [] {
         banner();
         status_print("\rDithering PIC.GIF");
         banner();
         status_print("\rAborting PART.GIF");
       },
       "Aborting PART.GIF\r\n"},
      {"the machine's own line",
       [] {
         banner();
         status_print("\rSaving fragment to PART.GIF");
         pc::machine().say("the earlier file could not be put back");
       },
       "Saving fragment to PART.GIF\r\nsnipora machine: the earlier file could not be put "
       "back\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The machine must exist before run is called, because the cases print to it. A new one for
    // each case starts without earlier lines.
    testing_support::TestMachine tm;
    c.run();
    EXPECT_EQ(host::last_status_lines(tm.m.console), c.lines);
  }
}

}  // namespace
