#include "platform/runtime.h"

#include "pc/calls.h"

namespace platform {

namespace {
BreakHandler installed = nullptr;

// The int 23h handler the hook installs.
void on_break(pc::Regs&) {
  if (installed && installed() != 0) return;
  program_exit(EXIT_ABORTED);
}
}  // namespace

void program_exit(int status) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>((pc::dosfn::EXIT << 8) | (status & 0xFF));
  pc::int86(pc::INT_DOS, r);
  throw pc::ProgramExit{status & 0xFF};  // DOS does not come back
}

void platform_reset() {
  installed = nullptr;
}

void ctrl_break_hook(BreakHandler handler) {
  installed = handler;
  pc::set_vector(pc::INT_CTRL_BREAK, on_break);
}

void str_upper(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

}  // namespace platform
