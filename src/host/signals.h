// Signals that end the process take the files being saved with them: the
// earlier destination stays as it was, and no temporary is left behind.
// Front ends that change the terminal give it back first.
#pragma once

namespace host {

// For every signal whose default action ends the process (but SIGINT, which
// is Ctrl-Break, and SIGKILL and SIGSTOP, which cannot be caught), and that
// the process was not started ignoring. SIGXFSZ is ignored instead: a file
// past the size limit (ulimit -f) fails its write with EFBIG.
void discard_saves_on_fatal_signals();

// Whether `sig` is ignored, as nohup leaves SIGHUP and a shell leaves SIGINT
// and SIGQUIT for a background job: such a signal stays ignored.
bool ignored(int sig);

// `undo` (async-signal-safe, and harmless the second time) runs before such
// a signal ends the process, the latest added first; it also discards the
// saves. A few at most, one for each front end.
void undo_on_fatal_signal(void (*undo)());
void forget_on_fatal_signal(void (*undo)());

}  // namespace host
