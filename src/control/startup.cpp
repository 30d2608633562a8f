/*
 * Turns the command line into settings and two file names, connects the GIF reader's handlers to
 * the store and the cropping code, then hands control to gif_read. Storing, showing and saving the
 * picture happen in those handlers while gif_read runs, and a failed save comes back through
 * run_status. The settings are globals that other modules read, so program_reset has to come
 * before the switches are parsed. The Ctrl-Break handlers share the store's EMS handle and the
 * save's state with the rest of the program.
 */
#include "control/startup.h"

#include <cstdio>
#include <cstring>

#include "control/crop.h"
#include "control/every_image.h"
#include "control/save.h"
#include "control/status.h"
#include "display/display.h"
#include "gifread/gifread.h"
#include "gifwrite/gifwrite.h"
#include "input/mouse.h"
#include "pc/calls.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "store/ems.h"
#include "store/store.h"

char source_name[NAME_MAX_CHARS + 1];
char dest_name[NAME_MAX_CHARS + 1];
// While this is DISPLAY_NONE, display_detect probes the hardware; any other value is returned as
// it is, without a probe.
int16_t forced_display_type = DISPLAY_NONE;
int run_status = platform::EXIT_OK;

namespace {

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 3;
// With a border on each side a banner line takes 78 columns, so on an 80-column screen it does not
// wrap before its own line end.
constexpr int BANNER_TEXT_COLUMNS = 76;

// Code page 437 box drawing.
constexpr char V_LINE = '\xB3';
constexpr char H_LINE = '\xC4';
constexpr char DOUBLE_H = '\xCD';
constexpr char TOP_LEFT = '\xDA', TOP_RIGHT = '\xBF';
constexpr char BOTTOM_LEFT = '\xC0', BOTTOM_RIGHT = '\xD9';
constexpr char TEE_LEFT = '\xC6', TEE_RIGHT = '\xB5';

constexpr const char* TITLE_NOTICE = " - cuts fragments out of GIF pictures";
constexpr const char* NOTICE[] = {
    " Shows a GIF picture dithered to black and white and saves the rectangle",
    " you select as a new GIF file, with the source's own colours and indices.",
    "",
    " Usage:  SNIPORA <source> <destination> [/CGA | /EGA | /VGA | /HER] [/ALL]",
    "",
    " Rest the pointer on an edge of the screen to scroll the picture. Hold",
    " down the left mouse button and drag the rectangle to cut. End saves it",
    " (8 x 8 pixels at least), Esc leaves without saving.",
    "",
    " Both names get the extension .GIF. Pictures larger than conventional",
    " memory are kept in expanded memory when an EMS driver is loaded. /ALL cuts",
    " every image of an animation with the first image's rectangle.",
    " Ctrl-Break stops the program, except while the picture is shown.",
};
constexpr const char* FOOTER = " Snipora runs on a virtual PC; your files stay on your own disk.";

// Evaluated at compile time for NOTICE and FOOTER, because text_line would cut a longer line
// without a word. The title is put together at run time and is not covered.
constexpr bool fits_banner(const char* text) {
  int n = 0;
  while (text[n]) ++n;
  return n <= BANNER_TEXT_COLUMNS;
}
constexpr bool notice_fits() {
  for (const char* line : NOTICE)
    if (!fits_banner(line)) return false;
  return fits_banner(FOOTER);
}
static_assert(notice_fits(), "a banner line is wider than the box");

constexpr const char* USAGE =
    "\rArguments:   SNIPORA <source file> <destination file>\r\n"
    "                     When the picture appears, hold down the left mouse\r\n"
    "                     and drag the bounding rectangle. Hit Esc to abort\r\n"
    "                     or END to save the fragment.";

// The '$' ends the text for DOS's print-string service and is not shown.
constexpr const char* ABORT_LINE = "\r\n[ Program Aborted ]\r\n$";

struct Switch {
  const char* text;
  int16_t display;
};
constexpr Switch SWITCHES[] = {{"/CGA", DISPLAY_CGA},
                               {"/EGA", DISPLAY_EGA},
                               {"/VGA", DISPLAY_VGA_FORCED},
                               {"/HER", DISPLAY_HERCULES}};
constexpr const char* ALL_SWITCH = "/ALL";

void rule(char left, char fill, char right) {
  char line[BANNER_TEXT_COLUMNS + 3];
  line[0] = left;
  std::memset(line + 1, fill, BANNER_TEXT_COLUMNS);
  line[BANNER_TEXT_COLUMNS + 1] = right;
  line[BANNER_TEXT_COLUMNS + 2] = 0;
  platform::con_printf("%s\r\n", line);
}

void text_line(const char* text) {
  // Width and precision are both 76: short text is padded and long text cut, which keeps the right
  // border in its column.
  platform::con_printf("%c%-*.*s%c\r\n", V_LINE, BANNER_TEXT_COLUMNS, BANNER_TEXT_COLUMNS, text,
                       V_LINE);
}

// Compares four characters, whatever their case: "/vga" and "/VGAX" both select VGA, while a
// shorter or unknown argument changes nothing. Of two adapter switches the later one wins.
void read_switch(const char* arg) {
  char sw[5] = {0, 0, 0, 0, 0};
  std::strncpy(sw, arg, 4);
  platform::str_upper(sw);
  if (std::memcmp(sw, ALL_SWITCH, 4) == 0) {
    every_image = true;
    return;
  }
  for (const Switch& s : SWITCHES) {
    if (std::memcmp(sw, s.text, 4) == 0) {
      forced_display_type = s.display;
      return;
    }
  }
}

// Two names of one file, after the host mapping.
bool same_file(const char* a, const char* b) {
  char ta[platform::TRUENAME_SIZE], tb[platform::TRUENAME_SIZE];
  // A name that DOS cannot resolve leaves only the spelling to compare, which works whatever the
  // case typed because the caller has put both names in upper case.
  if (!platform::dos_truename(a, ta) || !platform::dos_truename(b, tb))
    return std::strcmp(a, b) == 0;
  return std::strcmp(ta, tb) == 0;
}

}  // namespace

bool make_file_name(char* buffer, const char* name, const char* extension) {
  // Only the last component loses its extension: a '.' in a folder name
  // belongs to the folder.
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
  // For "..\PICS.OLD\CAT.BMP" `last` points at "CAT.BMP", so keep is 15 and the result is
  // "..\PICS.OLD\CAT.GIF". The first '.' counts: "A.B.C" becomes "A.GIF".
  const char* dot = std::strchr(last, '.');
  size_t keep = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  // The terminator is not counted, as the buffers hold one byte more than NAME_MAX_CHARS. With
  // "GIF" at most 76 characters of the name can be kept.
  if (keep + 1 + std::strlen(extension) > NAME_MAX_CHARS) return false;
  std::memcpy(buffer, name, keep);
  buffer[keep] = '.';
  std::strcpy(buffer + keep + 1, extension);
  return true;
}

void show_banner() {
  platform::con_clear_screen();
  platform::con_printf("\r\n");
  rule(TOP_LEFT, H_LINE, TOP_RIGHT);
  char title[BANNER_TEXT_COLUMNS + 1];
  std::snprintf(title, sizeof title, " Snipora version %d.%d%s", VERSION_MAJOR, VERSION_MINOR,
                TITLE_NOTICE);
  text_line(title);
  rule(TEE_LEFT, DOUBLE_H, TEE_RIGHT);
  for (const char* line : NOTICE) text_line(line);
  rule(TEE_LEFT, DOUBLE_H, TEE_RIGHT);
  text_line(FOOTER);
  rule(BOTTOM_LEFT, H_LINE, BOTTOM_RIGHT);
}

// Expanded memory is handed back here because DOS does not free an EMS handle when a program ends;
// -1 means none is held.
int break_abort_handler() {
  platform::dos_print_string(ABORT_LINE);
  crop_abandon_partial_file();
  if (image_store.ems_handle != -1) ems_release(image_store.ems_handle);
  return 0;
}

// Installed once a still is saved, so that a break while the store is being freed cannot end the
// program or delete the finished file.
int break_ignore_handler() {
  return 1;
}

uint16_t mouse_reset() {
  pc::Regs r;
  r.ax = pc::mousefn::RESET;
  pc::int86(pc::INT_MOUSE, r);
  return r.ax;
}

void control_reset() {
  source_name[0] = dest_name[0] = 0;
  forced_display_type = DISPLAY_NONE;
  run_status = platform::EXIT_OK;
  // Corners of -1 mean nothing is selected; record_asked refuses to save such a rectangle.
  crop_rect = CropRect{-1, -1, -1, -1, 0, 0, 0, 0};
  progress_last = 0;
  save_reset();
  every_image_reset();
}

void program_reset() {
  platform::platform_reset();
  gifread_reset();
  gifwrite_reset();
  store_reset();
  display_reset();
  input_reset();
  control_reset();
}

int snipora_main(int argc, char** argv) {
  program_reset();  // a test may run the program twice in one process

  platform::ctrl_break_hook(break_abort_handler);
  show_banner();
  gif_set_line_handler(store_put_line);
  gif_set_palette_handler(store_set_palette);
  gif_set_image_done_handler(crop_picture);
  gif_set_error_handler(fatal_read_error);
  gif_set_image_start_handler(store_begin_image);
  gif_set_graphic_control_handler(crop_take_graphic_control);

  // Tested before the arguments, so without a mouse driver even a bare command line ends with
  // EXIT_NO_MOUSE and no usage text.
  if (mouse_reset() == 0) {
    status_print("\rI can't find a mouse driver... I like mice.");
    return platform::EXIT_NO_MOUSE;
  }
  if (argc < 3) {
    status_print("%s", USAGE);
    return platform::EXIT_USAGE;
  }
  // The adapter and /ALL, in either order.
  for (int i = 3; i < argc && i <= 4; ++i) read_switch(argv[i]);
  // Has to follow the switches, since it replaces the fatal_read_error handler set above.
  if (every_image) {
    gif_set_error_handler(every_image_read_error);
    gif_set_loop_handler(every_image_take_loop);
  }
  if (!make_file_name(source_name, argv[1], "GIF")) {
    status_print("\rName too long (at most %d characters): %s", NAME_MAX_CHARS, argv[1]);
    return platform::EXIT_USAGE;
  }
  if (!make_file_name(dest_name, argv[2], "GIF")) {
    status_print("\rName too long (at most %d characters): %s", NAME_MAX_CHARS, argv[2]);
    return platform::EXIT_USAGE;
  }
  platform::str_upper(source_name);
  platform::str_upper(dest_name);
  // The destination can be written while gif_read is still working through the source, so one file
  // under two names would be overwritten as it is read.
  if (same_file(source_name, dest_name)) {
    status_print("\rSource and destination are the same file: %s", source_name);
    return platform::EXIT_USAGE;
  }

  int16_t result = gif_read(source_name);
  // Called before the result is tested, because a first image may still be held, or an animation
  // still open, when the reader fails.
  if (every_image) every_image_finish(result);
  if (result != GIF_READ_OK) {
    platform::record(pc::recorded::SOURCE_REFUSED, {static_cast<uint16_t>(result)});
    status_print("\rError code %d unpacking %s", result, source_name);
    return platform::EXIT_UNPACK;
  }
  return run_status;
}
