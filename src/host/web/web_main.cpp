// The web edition's entry points, called by the page's script: one run of
// Snipora on a fresh machine, and the page's input while it runs.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/crop_option.h"
#include "host/run.h"
#include "host/settings.h"
#include "host/web/web_display.h"
#include "host/web/web_page.h"
#include "pc/machine.h"

namespace {

// Drive C: of the page's machine, in the module's in-memory file system.
constexpr const char* DRIVE_C = "/c";

host::WebDisplay* display = nullptr;

void say(const std::string& text) {
  host::page::show_text("\r\nsnipora machine: " + text + "\r\n");
}

}  // namespace

extern "C" {

// Runs SNIPORA SOURCE DEST [SWITCH] with the page's settings (adapter name
// and EMS kilobytes, as the SNIPORA_ADAPTER and SNIPORA_EMS_KB settings take
// them); the source lies in drive C:, and SWITCH ("/ALL" or empty) goes to
// the program. Returns the exit status. The page calls it asynchronously:
// the run returns to the browser whenever it waits.
EMSCRIPTEN_KEEPALIVE int web_run(const char* adapter, const char* ems_kb, const char* source,
                                 const char* dest, const char* program_switch) {
  ::setenv("SNIPORA_ADAPTER", adapter, 1);
  ::setenv("SNIPORA_EMS_KB", ems_kb, 1);
  std::string error;
  std::optional<host::Settings> settings = host::read_settings(
      [](const char* name) -> const char* { return std::getenv(name); }, &error);
  if (!settings) {
    say(error);
    return pc::EXIT_MACHINE_SETUP;
  }

  pc::Config config = host::machine_config(*settings);
  config.drive_c = DRIVE_C;
  config.sleep = host::page::sleep_ms;
  config.console = host::page::show_text;
  config.standard_output = host::page::show_text;
  config.standard_output_is_console = true;
  pc::Machine& m = pc::boot(config);

  std::string dest_file = std::string(dest) + ".GIF";
  host::WebDisplay web(std::string(DRIVE_C) + "/" + dest_file);
  display = &web;
  m.add_frontend(&web);

  std::vector<std::string> args = {"SNIPORA", source, dest};
  if (*program_switch) args.push_back(program_switch);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = host::run_program(m, static_cast<int>(args.size()), argv.data());
  web.hand_over_fragment();
  display = nullptr;
  pc::shutdown();
  return status;
}

// The pointer over the canvas, in frame pixels, with the buttons held
// (bit 0 left, bit 1 right).
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int buttons) {
  if (display) display->pointer(x, y, static_cast<uint16_t>(buttons));
}

// A key by its input-script name (Esc, End, Up, F1, a character...), and
// whether Shift is held.
EMSCRIPTEN_KEEPALIVE void web_key(const char* name, int shift) {
  if (!display) return;
  if (std::optional<pc::KeyCode> k = pc::key_for_name(name)) display->key(*k, shift != 0);
}

EMSCRIPTEN_KEEPALIVE void web_break() {
  if (display) pc::machine().input.ctrl_break();
}

// The page's Crop: a rectangle by numbers, "X,Y+WxH", selected on the
// picture shown as a person would and saved. 0 when it is under way, else
// the status --crop gives (2 malformed, 5 under 8 x 8) with its line on the
// text screen.
EMSCRIPTEN_KEEPALIVE int web_crop(const char* value) {
  host::PictureRect r;
  std::string error;
  host::CropValue v = host::parse_crop(value, &r, &error);
  if (v != host::CropValue::ok) {
    host::page::show_text("\r\nsnipora: " + error + "\r\n");
    return v == host::CropValue::malformed ? 2 : 5;
  }
  if (display) display->crop(r);
  return 0;
}

// Ends the run at its next wait, so another can start.
EMSCRIPTEN_KEEPALIVE void web_stop() {
  if (display) display->stop();
}
}
