/*
 * Answers help, version and unknown-option requests itself and prepares the argument list for the
 * program. One function copies argv into the caller's list, drops an options-ending "--" and
 * returns either an exit status or nothing; the other reads such a list and only writes warnings
 * about what follows the two names. Both count places the same way: 0 is the command, 1 and 2 the
 * names, switches from 3 on. The warnings therefore need the list with "--" already removed, or a
 * name would be taken for a switch.
 */
#include "host/usage.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/settings.h"
#include "host/window/sdl_library.h"

namespace host {

namespace {

// Plain text for a pipe or a pager: no terminal control sequences.
constexpr const char* USAGE = R"(Usage: snipora [--] SOURCE DEST [/CGA | /EGA | /VGA | /HER] [/ALL]
       snipora --crop X,Y+WxH SOURCE DEST [switches]
       snipora --crop X0,Y0-X1,Y1 SOURCE DEST [switches]
       snipora --help | -h | --version

Cuts a rectangle out of the GIF picture SOURCE and saves it as the GIF file
DEST with the source's own colour indices and palette. Each name's extension
becomes .gif (cat reads cat.gif). Snipora is an MS-DOS program; it runs on a
virtual PC of its own, shown in a window, in the terminal, or driven by a
script of input events.

--crop cuts the rectangle given in the picture's pixels (X0,Y0-X1,Y1 with
inclusive corners, as the save line writes them) with nobody at the PC and
no display: the PC's mouse and keys select it as a person would, so the file
is the one the same drag by hand saves. Of an animation the first image is
cut, or with /ALL every image. A rectangle not wholly inside the first
image, or under 8 x 8, is refused (status 5), a malformed value too
(status 2); nothing is written.

Mouse and keys:
  rest the pointer on an edge   scroll the picture 24 pixels a step
  drag with the left button     select the rectangle to cut; held on an
                                edge, the drag scrolls too
  arrow keys                    move the pointer a pixel (8 with Shift)
  Space                         press the left button; again to release it
  End                           save the selection (8 x 8 pixels at least)
  Esc                           leave without saving (next image, if any)
  Ctrl+C                        Ctrl-Break (ignored while the picture shows)

Switches (the program's video mode):
  /CGA  CGA, 640 x 200          /EGA  EGA, 640 x 350
  /VGA  VGA, 640 x 480          /HER  Hercules, 720 x 348
  Without one the program detects the card; a switch also gives the PC
  that card unless SNIPORA_ADAPTER says otherwise.
  /ALL  cut every image of an animation with the first image's rectangle,
        into one animation that keeps each image's colours, indices and
        timing (either order beside an adapter switch)

Settings (environment variables):
  SNIPORA_DISPLAY    window, terminal or none (default: a window on a
                     desktop, else the terminal, else none)
  SNIPORA_ADAPTER    vga, ega, cga, hercules, mda or none (default: the
                     switch's card, else vga)
  SNIPORA_MOUSE      on or off (default on)
  SNIPORA_DIAGNOSTICS  on or off: the machine's findings at the end, such
                     as EMS left held (default off)
  SNIPORA_EMS_KB     expanded memory in KB, 0 to 32768; 0: no EMS (8192)
  SNIPORA_CONV_KB    conventional memory for the heaps in KB, 0 to 600 (560)
  SNIPORA_INPUT      a file of input events: a run with nobody at the PC
  SNIPORA_DRIVE_C    the folder that drive C: stands for; no name reaches
                     outside it (default: names as in any Linux tool)
  SNIPORA_DISK_FREE  bytes that can be written before the disk is full
                     (default unlimited)
  SNIPORA_CONSOLE    tty or stderr: where the text screen goes (default tty
                     when there is one)
  SNIPORA_GRAPHICS   auto, sixel, kitty or braille: how the terminal draws
                     (default auto: asks the terminal)

Exit statuses:
  0  done: every fragment asked for was saved, or Esc
  1  out of memory for the picture, or unreadable image data
  2  the command line (a name missing or too long, source and destination
     the same file, an unknown option, a malformed --crop value)
  3  no mouse driver
  4  the source was refused ("Error code N unpacking NAME")
  5  a fragment was not saved, or graphics mode could not be entered
  6  aborted with Ctrl-Break
  8  the machine could not be set up (a setting out of range, no display)
  9  the input script ended while the program waited for input

The manual: man snipora (docs/snipora.1 in the sources).
)";

// Has to agree with status 2 in the exit statuses of the usage text above.
constexpr int EXIT_COMMAND_LINE = 2;

void print_version() {
  std::printf("snipora %s\n", SNIPORA_VERSION);
  // Tested at run time, so the same binary can give either answer on different machines.
  std::printf("window: %s\n", sdl::load(nullptr) ? "yes (SDL2, loaded when a window opens)"
                                                 : "yes, once SDL2 is installed (libsdl2-2.0-0)");
  std::printf("terminal: yes (SIXEL, kitty graphics, braille)\n");
  // The web edition is a build of its own; an installed one sits beside us.
  std::error_code ec;
  // With the error code passed in, a failed read leaves an empty path and sets ec instead of
  // throwing, so the version is still printed.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Two steps up drop the file name and its folder: /usr/bin/snipora gives /usr, and so
  // /usr/share/snipora/web.
  std::filesystem::path site = self.parent_path().parent_path() / "share/snipora/web";
  // ec has to be tested first, because exists() overwrites it. After a failed link read the site
  // path is relative, and would otherwise be looked up in the current folder.
  if (!ec && std::filesystem::exists(site / "index.html", ec))
    std::printf("web edition: %s\n", site.c_str());
  else
    std::printf("web edition: not installed here (built on its own: see the README)\n");
}

}  // namespace

std::optional<int> answer_host_options(int argc, char** argv, std::vector<char*>* program) {
  // Copies the pointers, not the text: the entries stay valid only as long as argv's strings do.
  program->assign(argv, argv + argc);
  // Only the names' places: a third or fourth argument is the program's switch.
  for (size_t i = 1; i < program->size() && i <= 2; ++i) {
    std::string_view arg = (*program)[i];
    // Ends the scan, so a name may begin with a dash: "snipora -- -a.gif b.gif" goes on as
    // "snipora -a.gif b.gif". The erase moves later entries down one place, and leaving at once
    // keeps the loop from checking them as options.
    if (arg == "--") {
      program->erase(program->begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      // Output to a pipe or file is buffered, so a full disk may show only at the flush; status 1
      // then tells a script that the text did not get out.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version") {
      print_version();
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Comes after the known options, since they begin with a dash too. A lone "-" is let through
    // as a name.
    if (arg.size() > 1 && arg.starts_with("-")) {
      std::fprintf(stderr, "snipora: unknown option %s (see snipora --help)\n", arg.data());
      return EXIT_COMMAND_LINE;
    }
  }
  // Nothing was printed and the run goes on, unlike 0, which means the answer was given and the
  // process is done.
  return std::nullopt;
}

void note_unknown_switch(const std::vector<char*>& args, pc::AdapterKind machine_adapter) {
  for (size_t i = 3; i < args.size(); ++i) {
    // An empty argument begins with its terminating NUL, so it gets the second message below.
    const char* arg = args[i];
    // Only the first two places after the names can hold a switch. In "snipora a b /VGA /ALL /ALL"
    // the last one is at index 5 and is reported although it is spelled correctly.
    if (i <= 4 && (adapter_for_switch(arg) || is_all_switch(arg))) continue;
    if (arg[0] == '/' || arg[0] == '-')
      std::fprintf(stderr,
                   "snipora: switch %s not understood (the switches are /CGA, /EGA, /VGA, /HER "
                   "and /ALL); it is ignored, and the program detects the machine's adapter: %s\n",
                   arg, adapter_name(machine_adapter));
    else
      std::fprintf(stderr,
                   "snipora: argument %s not understood (after the two names only a "
                   "switch: /CGA, /EGA, /VGA, /HER or /ALL); it is ignored\n",
                   arg);
  }
}

}  // namespace host
