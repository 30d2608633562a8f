// A run in a terminal keeps to the terminal's alternate screen, so the normal
// screen keeps what was on it before the run and gets the run's last lines.
#pragma once

#include <string>
#include <vector>

#include "pc/console.h"

namespace host {

// Switches the terminal on `fd` to its alternate screen until
// leave_alternate_screen, at exit, or a fatal signal.
void enter_alternate_screen(int fd);
// Async-signal-safe; does nothing when the screen was never entered or is
// already left.
void leave_alternate_screen();
// Whether the run holds the alternate screen: a front end drawing there
// leaves it to the run.
bool holding_alternate_screen();

// A host line for standard error; while the run holds the alternate screen
// of the terminal that standard error is, it waits for the normal screen.
void host_line(const std::string& line);
// The lines that waited, taken.
std::vector<std::string> take_waiting_lines();

// The program's last status lines on its text screen, each ended by CR LF:
// from the first line written over a carriage return since the screen was
// last cleared (the banner before it is left out).
std::string last_status_lines(const pc::Console& console);

}  // namespace host
