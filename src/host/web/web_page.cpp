/*
 * Passes the machine's output to callbacks on the page's Module object: each wrapper splits its
 * argument into pointers and sizes, and a script shim turns those into a view, a copy or a string.
 * Clock and sleep go straight to Emscripten.
 */
#include "host/web/web_page.h"

#include <emscripten.h>

// The page sets these callbacks on the module object (web/page.js).
// clang-format off
EM_JS(void, snipora_page_graphics, (int shown, int width, int height),
      { Module.sniporaGraphics(shown !== 0, width, height); });
// A view into the module's memory, one byte a pixel (640 x 200 spans 128000 bytes), so the page
// must use it before returning.
EM_JS(void, snipora_page_frame, (const uint8_t* pixels, int width, int height),
      { Module.sniporaFrame(HEAPU8.subarray(pixels, pixels + width * height), width, height); });
EM_JS(void, snipora_page_text, (const char* text, size_t length),
      { Module.sniporaText(UTF8ToString(text, length)); });
EM_JS(void, snipora_page_numbers, (const char* text, size_t length),
      { Module.sniporaNumbers(UTF8ToString(text, length)); });
// Unlike the frame, this is a copy, which the page may keep after the vector is gone.
EM_JS(void, snipora_page_fragment, (const uint8_t* bytes, size_t length),
      { Module.sniporaFragment(HEAPU8.slice(bytes, bytes + length)); });
// clang-format on

namespace host::page {

void graphics(bool shown, int width, int height) {
  snipora_page_graphics(shown ? 1 : 0, width, height);
}

void show_frame(const pc::Frame& frame) {
  snipora_page_frame(frame.pixels.data(), frame.width, frame.height);
}

void show_text(std::string_view text) {
  snipora_page_text(text.data(), text.size());
}

void fragment_saved(const std::vector<uint8_t>& bytes) {
  snipora_page_fragment(bytes.data(), bytes.size());
}

void show_numbers(std::string_view text) {
  snipora_page_numbers(text.data(), text.size());
}

double now_ms() {
  return emscripten_get_now();
}

void sleep_ms(uint32_t ms) {
  emscripten_sleep(ms);
}

}  // namespace host::page
