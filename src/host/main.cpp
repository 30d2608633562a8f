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
#include "host/alternate_screen.h"
#include "host/crop_option.h"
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
  int saved_errno = errno;
  if (pc::Machine* m = interrupted.load()) m->input.ctrl_break();
  errno = saved_errno;
}

int fail_setup(const std::string& message) {
  host::leave_alternate_screen();
  std::fprintf(stderr, "snipora: %s\n", message.c_str());
  return pc::EXIT_MACHINE_SETUP;
}

// What one run is made of, gathered before the machine boots.
struct Run {
  host::Settings settings;
  std::unique_ptr<host::Script> script;
  host::ConsoleKind console = host::ConsoleKind::standard_error;
  host::TypedNames typed;
  // On a terminal the notes wait for the run's end, after its status lines.
  bool notes_after = false;
  // --crop: the selection the host makes at the PC in place of a person.
  std::optional<host::PictureRect> crop;
  std::unique_ptr<host::CropRun> cropping;
  std::unique_ptr<pc::Frontend> display;
  std::unique_ptr<pc::Frontend> keys;
};

bool read_run_settings(int argc, char** argv, Run* run, std::string* error) {
  std::optional<host::Settings> settings =
      host::read_settings([](const char* name) -> const char* { return std::getenv(name); }, error,
                          host::adapter_switch_argument(argc, argv));
  if (!settings) return false;
  run->settings = *settings;
  if (run->crop) {
    // Nobody at the PC: no screen, and no script but the selection.
    run->settings.display = host::DisplayKind::none;
    run->settings.input.clear();
  }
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
  config.drives = run->typed.drives;
  config.disk_free = run->settings.disk_free;
  config.machine_time = run->script != nullptr || run->crop;
  config.console = [](std::string_view s) { host::write_all(console_fd, s); };
  config.standard_output = [](std::string_view s) { host::write_all(STDOUT_FILENO, s); };
  config.console_plain = !::isatty(console_fd);
  config.standard_output_is_console =
      run->console == host::ConsoleKind::tty && ::isatty(STDOUT_FILENO);
  return pc::boot(config);
}

// A name the DOS rule cut onto another file is refused before anything runs.
bool accept_names(pc::Machine& m, Run* run) {
  if (std::string refusal = host::refuse_cut_destination(run->typed, m.dos); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return false;
  }
  run->notes_after = ::isatty(STDERR_FILENO);
  for (const std::string& note : run->typed.notes)
    if (!run->notes_after) std::fprintf(stderr, "%s\n", note.c_str());
  return true;
}

bool attach_front_ends(pc::Machine& m, int argc, char** argv, Run* run, std::string* error) {
  host::Settings& settings = run->settings;
  // Chosen once: asking whether there is a desktop connects to it.
  settings.display = host::chosen_display(settings);
  if (!host::open_display(settings, run->script != nullptr || run->crop, argc > 1 ? argv[1] : "",
                          &run->display, error))
    return false;
  if (run->display) m.add_frontend(run->display.get());
  // A window may show nothing (a switch for a card the PC lacks): the
  // terminal's keys still reach the PC.
  if (!run->script && settings.display == host::DisplayKind::window)
    run->keys = host::open_terminal_keys();
  if (run->keys) m.add_frontend(run->keys.get());
  if (run->script) m.add_frontend(run->script.get());
  if (run->crop)
    m.add_frontend((run->cropping = std::make_unique<host::CropRun>(*run->crop)).get());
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

// The program gets the names as DOS sees them (a long path's drive letter).
int run_program_on_typed_names(pc::Machine& m, int argc, Run* run) {
  std::vector<char*> program_args;
  for (std::string& arg : run->typed.args) program_args.push_back(arg.data());
  program_args.push_back(nullptr);
  return host::run_program(m, argc, program_args.data());
}

// The whole run keeps to a terminal's alternate screen.
void take_screen() {
  if (::isatty(console_fd)) host::enter_alternate_screen(console_fd);
}

// The front ends give the terminal back before the host's own lines.
int report_end(pc::Machine& m, int status, Run* run) {
  run->display.reset();
  run->keys.reset();
  if (host::holding_alternate_screen()) {
    // The normal screen as it was, and the program's last words under it.
    m.console.flush();
    host::leave_alternate_screen();
    host::write_all(console_fd, host::last_status_lines(m.console));
    for (const std::string& line : host::take_waiting_lines())
      std::fprintf(stderr, "%s\n", line.c_str());
  } else {
    // The shell's prompt goes on a line of its own.
    host::write_all(console_fd, ::isatty(console_fd) ? "\r\n" : "\n");
  }
  for (const std::string& note : run->typed.notes)
    if (run->notes_after) std::fprintf(stderr, "%s\n", note.c_str());
  std::string why = host::explain_run(status, m, source_name, dest_name);
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  return run->cropping ? run->cropping->finish(status) : status;
}

}  // namespace

int main(int given_argc, char** given_argv) try {
  Run run;
  if (std::optional<int> status = host::take_crop_option(&given_argc, given_argv, &run.crop))
    return *status;
  std::vector<char*> program_args;
  if (std::optional<int> status = host::answer_host_options(given_argc, given_argv, &program_args))
    return *status;
  int argc = static_cast<int>(program_args.size());
  program_args.push_back(nullptr);
  char** argv = program_args.data();
  std::string error;
  if (!read_run_settings(argc, argv, &run, &error) || !open_input_script(&run, &error))
    return fail_setup(error);
  choose_console(&run);
  pc::Machine& m = boot_machine(argc, argv, &run);
  if (!accept_names(m, &run)) {
    pc::shutdown();
    return platform::EXIT_USAGE;
  }
  take_screen();
  if (!attach_front_ends(m, argc, argv, &run, &error)) {
    pc::shutdown();
    return fail_setup(error);
  }
  catch_signals(m);
  int status = run_program_on_typed_names(m, argc, &run);
  status = report_end(m, status, &run);
  interrupted = nullptr;
  pc::shutdown();
  return status;
} catch (const std::exception& e) {
  // Nothing escapes: whatever failed, the run ends with a line and a status,
  // and the machine goes with its temporary files.
  interrupted = nullptr;
  host::leave_alternate_screen();
  bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  std::fprintf(stderr, "snipora: %s\n", memory ? "out of memory" : e.what());
  pc::shutdown();
  return memory ? platform::EXIT_FATAL : pc::EXIT_MACHINE_SETUP;
}
