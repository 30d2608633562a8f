// Bytes the terminal display sends over the wire: per scroll step, per
// pointer move and per move of a drag, as SIXEL, kitty and braille, on
// frames that the program itself drew (a scripted run's shots of the
// bundled sample). Prints a Markdown table; see bench/README.md.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/png.h"
#include "host/terminal/terminal_braille.h"
#include "host/terminal/terminal_images.h"
#include "host/terminal/terminal_pixels.h"

extern char** environ;

namespace {

// Shots: A the first picture (pointer at the centre), B the pointer moved 4
// and 3 pixels, C after scrolling right, D a drag under way, E that drag
// 4 and 3 pixels further.
constexpr char SCRIPT[] =
    "wait 100\nmove 320 240\nwait 100\nshot A.PNG\n"
    "move 324 243\nwait 100\nshot B.PNG\n"
    "move 639 243\nwait 10\nmove 324 243\nwait 100\nshot C.PNG\n"
    "move 100 100\npress\nmove 300 200\nwait 100\nshot D.PNG\n"
    "move 304 203\nwait 100\nshot E.PNG\nrelease\nkey Esc\n";

// Cell sizes are in pixels. The braille table leaves them 0, because braille_bytes works from
// columns and rows alone.
struct Terminal {
  const char* name;
  int columns, rows, cell_width, cell_height;
};
// xterm's own 6 x 13 font holding the VGA once, and a larger terminal twice.
constexpr Terminal PIXEL_TERMINALS[] = {{"112 x 40 cells of 6 x 13 (1x)", 112, 40, 6, 13},
                                        {"200 x 62 cells of 8 x 16 (2x)", 200, 62, 8, 16}};
constexpr Terminal BRAILLE_TERMINALS[] = {{"80 x 24 cells", 80, 24, 0, 0},
                                          {"200 x 60 cells", 200, 60, 0, 0}};

// A pair of shots by letter. A `before` of 0 means that nothing is on the terminal yet, so the
// whole picture is counted.
struct Change {
  const char* name;
  char before, after;  // shots
};
constexpr Change CHANGES[] = {{"first picture", 0, 'A'},
                              {"scroll step", 'B', 'C'},
                              {"pointer move", 'A', 'B'},
                              {"drag move", 'D', 'E'}};

// Runs the program once in `dir` and waits for it to end. True only when it started, was waited
// for and exited by itself with status 0; a death by signal counts as failure.
bool run_program(const std::string& dir) {
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before the program starts.
  std::ofstream(dir + "/SCRIPT") << SCRIPT;
  std::filesystem::copy_file(SAMPLE_PICTURE, dir + "/SAMPLE.GIF");
  // This list is the child's entire environment; nothing is inherited from the benchmark's own.
  std::vector<std::string> env = {"SNIPORA_DISPLAY=none", "SNIPORA_CONSOLE=stderr",
                                  "SNIPORA_INPUT=" + dir + "/SCRIPT", "SNIPORA_DRIVE_C=" + dir};
  std::vector<char*> envp;
  // The pointers lead into the strings of `env`, which must stay unchanged until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = SNIPORA_BINARY, source = "C:SAMPLE", dest = "C:PART";
  char* argv[] = {bin.data(), source.data(), dest.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // File actions run in the order they were added: descriptor 1 is already /dev/null here, so
  // standard error goes there too.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int failed = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order matters: `pid` is set only by a successful spawn, so waitpid must not run after a
  // failed one.
  return !failed && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Lays the frame out for the terminal, then draws only the parts that differ from `before`, or the
// whole layout without one. The figure is the length of the resulting output.
size_t pixel_bytes(const pc::Frame* before, const pc::Frame& after, const Terminal& t,
                   host::ImageProtocol protocol) {
  // Sixel gets one text row less. On the 40-row terminal that leaves 39 x 13 = 507 pixel rows,
  // still enough for a 480-row screen.
  int rows = protocol == host::ImageProtocol::sixel ? t.rows - 1 : t.rows;
  host::PixelLayout l =
      host::pixel_layout(t.columns, rows, t.cell_width, t.cell_height, after.width, after.height);
  std::vector<host::WindowRect> parts =
      before ? host::changed_parts(*before, after, l)
             : std::vector<host::WindowRect>{{0, 0, l.width, l.height}};
  // Starts at 1 on each call, so no figure depends on those measured before it.
  uint32_t id = 1;
  return host::draw_parts(after, l, parts, protocol, &id).size();
}

// The braille counterpart of pixel_bytes: both frames become cells under the same layout, and an
// empty old list stands for a terminal with nothing drawn.
size_t braille_bytes(const pc::Frame* before, const pc::Frame& after, const Terminal& t) {
  host::BrailleLayout l = host::braille_layout(t.columns, t.rows, after.width, after.height, 0, 0);
  std::vector<host::BrailleCell> old =
      before ? host::braille_cells(*before, l) : std::vector<host::BrailleCell>{};
  return host::braille_update(old, host::braille_cells(after, l), l).size();
}

}  // namespace

int main() {
  std::string dir = std::filesystem::temp_directory_path() / "snipora-terminal-bytes-XXXXXX";
  // mkdtemp replaces the six X's inside the string itself, so `dir` holds the real folder name
  // from here on.
  if (!::mkdtemp(dir.data())) return 1;
  bool ran = run_program(dir);
  pc::Frame shots[5];
  // Stops at the first shot that cannot be read, and reads none if the run failed.
  for (int i = 0; ran && i < 5; ++i)
    ran = host::read_png(dir + "/" + char('A' + i) + ".PNG", &shots[i]);
  // The shots are in memory by now, so the folder can go before the check, and a failed run leaves
  // none behind.
  std::filesystem::remove_all(dir);
  if (!ran) {
    std::fprintf(stderr, "the scripted run of %s gave no shots\n", SNIPORA_BINARY);
    return 1;
  }
  // Turns a letter into its frame, 'C' into shots[2], and 0 into a null pointer. Only `before` may
  // be 0; `after` is dereferenced below.
  auto shot = [&](char name) { return name ? &shots[name - 'A'] : nullptr; };
  std::printf("| mode | terminal |");
  for (const Change& c : CHANGES) std::printf(" %s |", c.name);
  std::printf("\n|---|---|");
  // One right-aligned column for each change, to match the header; the rows below print their
  // figures in the same order.
  for (size_t i = 0; i < std::size(CHANGES); ++i) std::printf("---:|");
  std::printf("\n");
  for (auto protocol : {host::ImageProtocol::sixel, host::ImageProtocol::kitty})
    for (const Terminal& t : PIXEL_TERMINALS) {
      std::printf("| %s | %s |", protocol == host::ImageProtocol::sixel ? "sixel" : "kitty",
                  t.name);
      for (const Change& c : CHANGES)
        std::printf(" %zu |", pixel_bytes(shot(c.before), *shot(c.after), t, protocol));
      std::printf("\n");
    }
  for (const Terminal& t : BRAILLE_TERMINALS) {
    std::printf("| braille | %s |", t.name);
    for (const Change& c : CHANGES)
      std::printf(" %zu |", braille_bytes(shot(c.before), *shot(c.after), t));
    std::printf("\n");
  }
  return 0;
}
