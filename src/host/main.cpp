// Boots the virtual PC from the machine settings and runs Snipora in it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "control/startup.h"
#include "host/displays.h"
#include "host/refusals.h"
#include "host/run.h"
#include "host/script.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/terminal/terminal_keys.h"
#include "host/typed_names.h"
#include "host/usage.h"
#include "host/write_all.h"
#include "pc/machine.h"
#include "platform/runtime.h"

namespace {

int console_fd = STDERR_FILENO;
host::RefusalWatch refusals;

// The machine Ctrl+C reaches, read by the signal handler: set while the
// program runs, null before boot and after shutdown.
std::atomic<pc::Machine*> interrupted{nullptr};
static_assert(std::atomic<pc::Machine*>::is_always_lock_free);

void on_interrupt(int) {
  int saved_errno = errno;
  if (pc::Machine* m = interrupted.load()) m->input.ctrl_break();
  errno = saved_errno;
}

int fail_setup(const std::string& message) {
  std::fprintf(stderr, "snipora: %s\n", message.c_str());
  return pc::EXIT_MACHINE_SETUP;
}

}  // namespace

int main(int argc, char** argv) try {
  if (std::optional<int> status = host::answer_host_options(argc, argv)) return *status;
  std::string error;
  std::optional<host::Settings> settings =
      host::read_settings([](const char* name) -> const char* { return std::getenv(name); }, &error,
                          argc > 3 ? argv[3] : nullptr);
  if (!settings) return fail_setup(error);
  host::note_unknown_switch(argc, argv, settings->adapter);

  std::unique_ptr<host::Script> script;
  if (!settings->input.empty()) {
    // Checked whole first when it can be read twice, then read as it is used.
    if (!host::check_script(settings->input, &error)) return fail_setup(error);
    int fd = host::open_script(settings->input, &error);
    if (fd < 0) return fail_setup(error);
    script = std::make_unique<host::Script>(fd);
  }

  host::ConsoleKind console =
      settings->console.value_or(::isatty(STDERR_FILENO) || ::access("/dev/tty", W_OK) == 0
                                     ? host::ConsoleKind::tty
                                     : host::ConsoleKind::standard_error);
  if (console == host::ConsoleKind::tty) {
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    console_fd = fd >= 0 ? fd : STDERR_FILENO;
  }

  pc::Config config = host::machine_config(*settings);
  host::TypedNames typed = host::typed_names(argc, argv);
  config.spellings = typed.spellings;
  config.drives = typed.drives;
  config.disk_free = settings->disk_free;
  config.machine_time = script != nullptr;
  config.console = [](std::string_view s) {
    host::write_all(console_fd, s);
    refusals.seen(s);
  };
  config.standard_output = [](std::string_view s) { host::write_all(STDOUT_FILENO, s); };
  config.standard_output_is_console = console == host::ConsoleKind::tty && ::isatty(STDOUT_FILENO);
  pc::Machine& m = pc::boot(config);
  if (std::string refusal = host::refuse_cut_destination(typed, m.dos); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    pc::shutdown();
    return platform::EXIT_USAGE;
  }
  // The banner clears a terminal: there the notes wait for the run's end.
  bool notes_after = ::isatty(STDERR_FILENO);
  for (const std::string& note : typed.notes)
    if (!notes_after) std::fprintf(stderr, "%s\n", note.c_str());

  // Chosen once: asking whether there is a desktop connects to it.
  settings->display = host::chosen_display(*settings);
  std::unique_ptr<pc::Frontend> display;
  if (!host::open_display(*settings, script != nullptr, argc > 1 ? argv[1] : "", &display,
                          &error)) {
    pc::shutdown();
    return fail_setup(error);
  }
  if (display) m.add_frontend(display.get());
  // A window may show nothing (a switch for a card the PC lacks): the
  // terminal's keys still reach the PC.
  std::unique_ptr<pc::Frontend> keys;
  if (!script && settings->display == host::DisplayKind::window) keys = host::open_terminal_keys();
  if (keys) m.add_frontend(keys.get());
  if (script) m.add_frontend(script.get());
  interrupted = &m;
  if (!host::ignored(SIGINT)) {
    // Not restarted: Ctrl+C ends a wait on a silent pipe, which then takes the break.
    struct sigaction interrupt {};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);
  }
  host::discard_saves_on_fatal_signals();

  std::vector<char*> program_args;
  for (std::string& arg : typed.args) program_args.push_back(arg.data());
  program_args.push_back(nullptr);
  int status = host::run_program(m, argc, program_args.data());
  display.reset();
  keys.reset();
  // The shell's prompt goes on a line of its own.
  host::write_all(console_fd, "\r\n");
  for (const std::string& note : typed.notes)
    if (notes_after) std::fprintf(stderr, "%s\n", note.c_str());
  std::string why = refusals.explain(status, m.dos, source_name, dest_name);
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  interrupted = nullptr;
  pc::shutdown();
  return status;
} catch (const std::exception& e) {
  // Nothing escapes: whatever failed, the run ends with a line and a status,
  // and the machine goes with its temporary files.
  interrupted = nullptr;
  bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  std::fprintf(stderr, "snipora: %s\n", memory ? "out of memory" : e.what());
  pc::shutdown();
  return memory ? platform::EXIT_FATAL : pc::EXIT_MACHINE_SETUP;
}
