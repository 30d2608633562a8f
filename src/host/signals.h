// Signals that end the process take the files being saved with them: the
// earlier destination stays as it was, and no temporary is left behind.
#pragma once

namespace host {

// For every signal whose default action ends the process (but SIGINT, which
// is Ctrl-Break, and SIGKILL and SIGSTOP, which cannot be caught).
void discard_saves_on_fatal_signals();

}  // namespace host
