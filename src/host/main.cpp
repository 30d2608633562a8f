// Boots the virtual PC from the machine settings and runs Snipora in it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// The machine Ctrl+C reaches, read by the signal handler: set while the
// program runs, null before boot and after shutdown.
std::atomic<pc::Machine*> interrupted{nullptr};
static_assert(std::atomic<pc::Machine*>::is_always_lock_free);

void on_interrupt(int) {
  if (pc::Machine* m = interrupted.load()) m->input.ctrl_break();
}

int fail_setup(const std::string& message) {
  std::fprintf(stderr, "snipora: %s\n", message.c_str());
  return pc::EXIT_MACHINE_SETUP;
}

// What one run is made of, gathered before the machine boots.
struct Run {
  host::Settings settings;
  std::unique_ptr<host::Script> script;
  host::ConsoleKind console = host::ConsoleKind::standard_error;
  host::TypedNames typed;
  // The banner clears a terminal: there the notes wait for the run's end.
  bool notes_after = false;
  std::unique_ptr<pc::Frontend> display;
  std::unique_ptr<pc::Frontend> keys;
};

bool read_run_settings(int argc, char** argv, Run* run, std::string* error) {
  std::optional<host::Settings> settings =
      host::read_settings([](const char* name) -> const char* { return std::getenv(name); }, error,
                          argc > 3 ? argv[3] : nullptr);
  if (!settings) return false;
  run->settings = *settings;
  host::note_unknown_switch(std::vector<char*>(argv, argv + argc), run->settings.adapter);
  return true;
}

bool open_input_script(Run* run, std::string* error) {
  const std::string& input = run->settings.input;
  if (input.empty()) return true;
  // Checked whole first when it can be read twice, then read as it is used.
  if (!host::check_script(input, error)) return false;
  int fd = host::open_script(input, error);
  if (fd < 0) return false;
  run->script = std::make_unique<host::Script>(fd);
  return true;
}

void choose_console(Run* run) {
  run->console =
      run->settings.console.value_or(::isatty(STDERR_FILENO) || ::access("/dev/tty", W_OK) == 0
                                         ? host::ConsoleKind::tty
                                         : host::ConsoleKind::standard_error);
  if (run->console == host::ConsoleKind::tty) {
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    console_fd = fd >= 0 ? fd : STDERR_FILENO;
  }
}

pc::Machine& boot_machine(int argc, char** argv, Run* run) {
  pc::Config config = host::machine_config(run->settings);
  run->typed = host::typed_names(argc, argv);
  config.spellings = run->typed.spellings;
  run->notes_after = ::isatty(STDERR_FILENO);
  for (const std::string& note : run->typed.notes)
    if (!run->notes_after) std::fprintf(stderr, "%s\n", note.c_str());
  config.disk_free = run->settings.disk_free;
  config.machine_time = run->script != nullptr;
  config.console = [](std::string_view s) { host::write_all(console_fd, s); };
  config.standard_output = [](std::string_view s) { host::write_all(STDOUT_FILENO, s); };
  config.console_plain = !::isatty(console_fd);
  config.standard_output_is_console =
      run->console == host::ConsoleKind::tty && ::isatty(STDOUT_FILENO);
  return pc::boot(config);
}

bool attach_front_ends(pc::Machine& m, int argc, char** argv, Run* run, std::string* error) {
  host::Settings& settings = run->settings;
  // Chosen once: asking whether there is a desktop connects to it.
  settings.display = host::chosen_display(settings);
  if (!host::open_display(settings, run->script != nullptr, argc > 1 ? argv[1] : "", &run->display,
                          error))
    return false;
  if (run->display) m.add_frontend(run->display.get());
  // A window may show nothing (a switch for a card the PC lacks): the
  // terminal's keys still reach the PC.
  if (!run->script && settings.display == host::DisplayKind::window)
    run->keys = host::open_terminal_keys();
  if (run->keys) m.add_frontend(run->keys.get());
  if (run->script) m.add_frontend(run->script.get());
  return true;
}

void catch_signals(pc::Machine& m) {
  interrupted = &m;
  if (!host::ignored(SIGINT)) {
    // Not restarted: Ctrl+C ends a wait on a silent pipe, which then takes the break.
    struct sigaction interrupt {};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);
  }
  host::discard_saves_on_fatal_signals();
}

// The front ends give the terminal back before the host's own lines.
void report_end(pc::Machine& m, int status, Run* run) {
  run->display.reset();
  run->keys.reset();
  // The shell's prompt goes on a line of its own.
  host::write_all(console_fd, ::isatty(console_fd) ? "\r\n" : "\n");
  for (const std::string& note : run->typed.notes)
    if (run->notes_after) std::fprintf(stderr, "%s\n", note.c_str());
  std::string why = host::explain_run(status, m, source_name, dest_name);
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
}

}  // namespace

int main(int given_argc, char** given_argv) try {
  std::vector<char*> program_args;
  if (std::optional<int> status = host::answer_host_options(given_argc, given_argv, &program_args))
    return *status;
  int argc = static_cast<int>(program_args.size());
  program_args.push_back(nullptr);
  char** argv = program_args.data();
  Run run;
  std::string error;
  if (!read_run_settings(argc, argv, &run, &error) || !open_input_script(&run, &error))
    return fail_setup(error);
  choose_console(&run);
  pc::Machine& m = boot_machine(argc, argv, &run);
  if (!attach_front_ends(m, argc, argv, &run, &error)) {
    pc::shutdown();
    return fail_setup(error);
  }
  catch_signals(m);
  int status = host::run_program(m, argc, argv);
  report_end(m, status, &run);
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
