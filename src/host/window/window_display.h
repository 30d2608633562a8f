// The window display's front end: an SDL2 window that shows the adapter's
// frame as a monitor would, and feeds the window's pointer and keys to the
// machine's mouse driver and keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/monitor.h"
#include "host/window/sdl_library.h"
#include "pc/adapter.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace host {

// The largest whole multiple of the monitor's picture that fits the usable
// desktop, at least 1.
int whole_scale(const WindowRect& monitor, const WindowRect& usable);

// The PC key for a key that went down in the window, nullopt for keys the PC
// takes as characters from text input (and for keys it has none for).
std::optional<pc::KeyCode> pc_key_for(const SDL_Keysym& key);
// True for the keys that are Ctrl-Break: Ctrl+Break (Ctrl+Pause) and Ctrl+C.
bool is_ctrl_break(const SDL_Keysym& key);

// A lit pixel is white, a dark one black, as in the screenshots.
constexpr SDL_Color LIT_COLOUR{0xFF, 0xFF, 0xFF, SDL_ALPHA_OPAQUE};
constexpr SDL_Color DARK_COLOUR{0x00, 0x00, 0x00, SDL_ALPHA_OPAQUE};
// At most about 60 presents a second.
constexpr uint64_t PRESENT_INTERVAL_MS = 16;
// Events after a press, a release or a pointing key wait this long.
constexpr uint64_t POINTER_SPACING_MS = 10;

class WindowDisplay : public pc::Frontend {
 public:
  // `scale` 0 picks the largest whole scale that fits the desktop.
  WindowDisplay(std::string title, int scale);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void display_changed() override;
  void poll() override;
  // The selection's corners and size, or the pointer's place, lead the title.
  void view_reported(const pc::ViewReport& r) override;

  // The open window, or nullptr while the adapter shows text.
  SDL_Window* window() const { return window_; }

 private:
  void open(const pc::Frame& frame);
  void close();
  void present(const pc::Frame& frame);
  bool handle(const SDL_Event& e);
  // The next event in the queue presses or releases a button.
  bool button_next() const;
  void pointer_at(int window_x, int window_y);
  void pointer_left_window();
  void set_button(uint8_t sdl_button, bool down);

  std::string title_;
  std::string numbers_;  // what the title shows of the view report
  int scale_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;  // the scaled picture, copied to the window
  WindowRect monitor_;
  uint16_t frame_width_ = 0, frame_height_ = 0;
  uint64_t presented_generation_ = 0;
  uint64_t presented_ms_ = 0;
  bool stale_ = true;        // the window's contents are lost (opened, exposed, resized)
  bool close_sent_ = false;  // a close becomes one Esc, however often it is asked
  uint64_t held_until_ms_ = 0;
};

// The window display, with SDL loaded and its video started; nullptr and a
// message when SDL cannot be loaded or cannot start.
std::unique_ptr<WindowDisplay> make_window_display(const std::string& title, int scale,
                                                   std::string* error);

}  // namespace host
