#include "host/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "pc/dos_staging.h"

namespace host {

namespace {

// SIGXFSZ is not among them: a file that outgrows the size limit is a
// write that fails (EFBIG), and the save says so.
constexpr int FATAL[] = {SIGHUP,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                         SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,
                         SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS};
constexpr size_t UNDO_MAX = 4;
using Undo = void (*)();
// Read by the handler, which may run on any thread.
std::atomic<Undo> undos[UNDO_MAX] = {};
static_assert(std::atomic<Undo>::is_always_lock_free);
struct sigaction earlier[NSIG];
bool installed = false;

void on_fatal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  for (size_t i = UNDO_MAX; i-- > 0;)
    if (Undo undo = undos[i].load(std::memory_order_acquire)) undo();
  pc::discard_staged_files_now();
  // The signal's earlier action (ending the process, or a sanitizer's
  // report) takes over: a fault raised by the kernel comes again when the
  // instruction restarts, one sent by another process is sent once more.
  sigaction(sig, &earlier[sig], nullptr);
  bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
               sig == SIGTRAP || sig == SIGSYS;
  if (!fault || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

}  // namespace

void discard_saves_on_fatal_signals() {
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal;
  sa.sa_flags = SA_SIGINFO;
  sigfillset(&sa.sa_mask);
  for (int sig : FATAL)
    if (!ignored(sig)) sigaction(sig, &sa, &earlier[sig]);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool ignored(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == SIG_IGN;
}

void undo_on_fatal_signal(void (*undo)()) {
  discard_saves_on_fatal_signals();
  for (std::atomic<Undo>& slot : undos) {
    Undo now = slot.load(std::memory_order_relaxed);
    if (now == nullptr || now == undo) {
      slot.store(undo, std::memory_order_release);
      return;
    }
  }
}

void forget_on_fatal_signal(void (*undo)()) {
  for (std::atomic<Undo>& slot : undos)
    if (slot.load(std::memory_order_relaxed) == undo)
      slot.store(nullptr, std::memory_order_release);
}

}  // namespace host
