#include "host/signals.h"

#include <csignal>

#include "pc/dos_staging.h"

namespace host {

namespace {

constexpr int FATAL[] = {SIGHUP,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
                         SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV,
                         SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS};
struct sigaction earlier[NSIG];

void on_fatal(int sig, siginfo_t* info, void*) {
  pc::discard_staged_files_now();
  // The signal's earlier action (ending the process, or a sanitizer's
  // report) takes over: a fault raised by the kernel comes again when the
  // instruction restarts, one sent by another process is sent once more.
  sigaction(sig, &earlier[sig], nullptr);
  bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
               sig == SIGTRAP || sig == SIGSYS;
  if (!fault || info->si_code <= 0) raise(sig);
}

}  // namespace

void discard_saves_on_fatal_signals() {
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal;
  sa.sa_flags = SA_SIGINFO;
  sigfillset(&sa.sa_mask);
  for (int sig : FATAL) sigaction(sig, &sa, &earlier[sig]);
}

}  // namespace host
