#include "host/window/window_display.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "host/selection_text.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace host {

namespace {
// Room for the window's title bar and borders, which the desktop adds.
constexpr int WINDOW_FRAME_ALLOWANCE = 48;
constexpr int CANVAS_BITS = 32;
constexpr uint8_t ASCII_SPACE = 0x20;
constexpr uint8_t ASCII_LAST_PRINTABLE = 0x7E;

WindowRect usable_desktop(SDL_Window* window) {
  int display = window ? sdl::api.GetWindowDisplayIndex(window) : 0;
  SDL_Rect r;
  if (sdl::api.GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0 &&
      sdl::api.GetDisplayBounds(0, &r) != 0)
    return {};
  return {r.x, r.y, r.w, r.h};
}

// Window position to frame pixel, rounding towards the picture's top-left.
int to_frame(int at, int start, int length, int pixels) {
  return static_cast<int>(std::floor(double(at - start) * pixels / length));
}
}  // namespace

int whole_scale(const WindowRect& monitor, const WindowRect& usable) {
  int across = usable.w / monitor.w;
  int down = (usable.h - WINDOW_FRAME_ALLOWANCE) / monitor.h;
  int scale = across < down ? across : down;
  return scale < 1 ? 1 : scale;
}

WindowDisplay::WindowDisplay(std::string title, int scale)
    : title_(std::move(title)), scale_(scale) {}

WindowDisplay::~WindowDisplay() {
  close();
  sdl::api.QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowDisplay::display_changed() {
  pc::Machine& m = pc::machine();
  if (!m.adapter || !m.adapter->graphics()) {
    close();
    return;
  }
  open(m.adapter->render());
}

void WindowDisplay::open(const pc::Frame& frame) {
  frame_width_ = frame.width;
  frame_height_ = frame.height;
  monitor_ = monitor_size(frame.width);
  int scale = scale_ > 0 ? scale_ : whole_scale(monitor_, usable_desktop(window_));
  int w = monitor_.w * scale, h = monitor_.h * scale;
  if (window_) {
    sdl::api.SetWindowSize(window_, w, h);
  } else {
    window_ = sdl::api.CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    w, h, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      // Nobody could answer a picture that cannot be shown.
      pc::Machine& m = pc::machine();
      m.say(std::string("cannot open the window: ") + sdl::api.GetError());
      m.terminate(pc::EXIT_MACHINE_SETUP);
    }
    sdl::api.ShowCursor(SDL_DISABLE);  // the driver draws its own arrow
    sdl::api.RaiseWindow(window_);
    close_sent_ = false;
    // The host's pointer starts where the driver's arrow is.
    if (std::optional<pc::Pointer> p = pc::machine().input.pointer()) {
      WindowRect r = picture_rect(monitor_, w, h);
      sdl::api.WarpMouseInWindow(window_, r.x + (p->x * r.w + r.w / 2) / frame_width_,
                                 r.y + (p->y * r.h + r.h / 2) / frame_height_);
    }
  }
  stale_ = true;
}

void WindowDisplay::view_reported(const pc::ViewReport& r) {
  std::string numbers = selection_text(r);
  if (numbers == numbers_ || !window_) return;
  numbers_ = numbers;
  sdl::api.SetWindowTitle(window_, (numbers_ + " - " + title_).c_str());
}

void WindowDisplay::close() {
  numbers_.clear();
  if (canvas_) sdl::api.FreeSurface(canvas_);
  canvas_ = nullptr;
  if (!window_) return;
  sdl::api.DestroyWindow(window_);
  window_ = nullptr;
  // What was typed or clicked into the window went with it.
  sdl::api.PumpEvents();
  sdl::api.FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void WindowDisplay::poll() {
  // A button, a key that points, or a move just before a button ends this
  // poll's events, so the program sees the press where it happened before
  // the pointer moves on, and a drag's moves before its release, however
  // fast the desktop sends them. Peeking, unlike SDL_PollEvent, leaves no
  // marker in the queue before the events left over.
  // The rest then waits a moment, long enough for the program's loop to
  // read the pointer where the event left it, however fast keys come.
  sdl::api.PumpEvents();
  uint64_t now = sdl::api.GetTicks64();
  SDL_Event e;
  while (now >= held_until_ms_ &&
         sdl::api.PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    if (handle(e) || (e.type == SDL_MOUSEMOTION && button_next()))
      held_until_ms_ = now + POINTER_SPACING_MS;
  if (!window_) return;
  uint64_t generation = pc::video_generation();
  if (generation == presented_generation_ && !stale_) return;
  if (!stale_ && now - presented_ms_ < PRESENT_INTERVAL_MS) return;
  pc::Frame frame = pc::machine().adapter->render();
  if (frame.width != frame_width_ || frame.height != frame_height_) open(frame);
  present(frame);
  presented_generation_ = generation;
  presented_ms_ = now;
  stale_ = false;
}

void WindowDisplay::present(const pc::Frame& frame) {
  SDL_Surface* target = sdl::api.GetWindowSurface(window_);
  if (!target) return;
  if (!canvas_ || canvas_->w != target->w || canvas_->h != target->h) {
    if (canvas_) sdl::api.FreeSurface(canvas_);
    canvas_ = sdl::api.CreateRGBSurfaceWithFormat(0, target->w, target->h, CANVAS_BITS,
                                                  SDL_PIXELFORMAT_ARGB8888);
    if (!canvas_) return;
  }
  uint32_t lit = sdl::api.MapRGB(canvas_->format, LIT_COLOUR.r, LIT_COLOUR.g, LIT_COLOUR.b);
  uint32_t dark = sdl::api.MapRGB(canvas_->format, DARK_COLOUR.r, DARK_COLOUR.g, DARK_COLOUR.b);
  sdl::api.FillRect(canvas_, nullptr, dark);
  WindowRect r = picture_rect(monitor_, canvas_->w, canvas_->h);
  std::vector<int> source_column(static_cast<size_t>(r.w));
  for (int i = 0; i < r.w; ++i) source_column[i] = int(int64_t(i) * frame.width / r.w);
  auto* base = static_cast<uint8_t*>(canvas_->pixels);
  int last_source_row = -1;
  uint32_t* last_row = nullptr;
  for (int j = 0; j < r.h; ++j) {
    int sy = int(int64_t(j) * frame.height / r.h);
    auto* row = reinterpret_cast<uint32_t*>(base + size_t(r.y + j) * canvas_->pitch) + r.x;
    if (sy == last_source_row) {
      std::memcpy(row, last_row, size_t(r.w) * sizeof(uint32_t));
    } else {
      const uint8_t* source = frame.pixels.data() + size_t(sy) * frame.width;
      for (int i = 0; i < r.w; ++i) row[i] = source[source_column[i]] ? lit : dark;
    }
    last_source_row = sy;
    last_row = row;
  }
  sdl::api.UpperBlit(canvas_, nullptr, target, nullptr);
  sdl::api.UpdateWindowSurface(window_);
}

bool WindowDisplay::button_next() const {
  SDL_Event next;
  if (sdl::api.PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
    return false;
  return next.type == SDL_MOUSEBUTTONDOWN || next.type == SDL_MOUSEBUTTONUP;
}

// True when the event pressed, released or moved the pointer by a key.
bool WindowDisplay::handle(const SDL_Event& e) {
  if (!window_) return false;
  pc::Input& input = pc::machine().input;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      pointer_at(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      pointer_at(e.button.x, e.button.y);
      set_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    case SDL_KEYDOWN: {
      bool shift = e.key.keysym.mod & KMOD_SHIFT;
      if (is_ctrl_break(e.key.keysym)) {
        input.ctrl_break();
      } else if (e.key.keysym.sym == SDLK_SPACE) {
        // A held Space would press and release over and over.
        if (!e.key.repeat)
          return input.typed(pc::keys::SPACE, shift) != pc::KeyPointing::program_key;
      } else if (std::optional<pc::KeyCode> k = pc_key_for(e.key.keysym)) {
        return input.typed(*k, shift) != pc::KeyPointing::program_key;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // Space came as its key.
      for (const char* c = e.text.text; *c; ++c) {
        auto byte = static_cast<uint8_t>(*c);
        if (byte > ASCII_SPACE && byte <= ASCII_LAST_PRINTABLE) input.key(pc::key_for_char(*c));
      }
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (!close_sent_) input.key(pc::keys::ESC);
          close_sent_ = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          pointer_left_window();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          stale_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_QUIT:
      if (!close_sent_) input.key(pc::keys::ESC);
      close_sent_ = true;
      break;
    default:
      break;
  }
  return false;
}

void WindowDisplay::pointer_at(int window_x, int window_y) {
  pc::Input& input = pc::machine().input;
  if (!input.has_pointer()) return;
  int w, h;
  sdl::api.GetWindowSize(window_, &w, &h);
  WindowRect r = picture_rect(monitor_, w, h);
  if (r.w <= 0 || r.h <= 0) return;
  input.point_at(to_frame(window_x, r.x, r.w, frame_width_),
                 to_frame(window_y, r.y, r.h, frame_height_));
}

// A pointer that leaves the window stops at the screen's edge, as a mouse
// driver holds it there, so resting it past an edge scrolls.
void WindowDisplay::pointer_left_window() {
  int gx, gy, wx, wy;
  sdl::api.GetGlobalMouseState(&gx, &gy);
  sdl::api.GetWindowPosition(window_, &wx, &wy);
  pointer_at(gx - wx, gy - wy);
}

void WindowDisplay::set_button(uint8_t sdl_button, bool down) {
  uint16_t button = sdl_button == SDL_BUTTON_LEFT    ? pc::BUTTON_LEFT
                    : sdl_button == SDL_BUTTON_RIGHT ? pc::BUTTON_RIGHT
                                                     : 0;
  pc::machine().input.set_button(button, down);
}

std::unique_ptr<WindowDisplay> make_window_display(const std::string& title, int scale,
                                                   std::string* error) {
  if (!sdl::load(error)) return nullptr;
  // A two-colour picture needs no GPU; the plain framebuffer spares loading
  // the GL drivers.
  sdl::api.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl::api.InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("cannot open the window display: ") + sdl::api.GetError();
    return nullptr;
  }
  return std::make_unique<WindowDisplay>(title, scale);
}

}  // namespace host
