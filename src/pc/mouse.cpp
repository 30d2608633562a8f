#include "pc/mouse.h"

#include "pc/adapter.h"
#include "pc/machine.h"

namespace pc {

namespace {
// The arrow, tip at (0, 0): 'X' dark border, '#' lit fill.
constexpr const char* ARROW[] = {
    "X",         "XX",         "X#X",    "X##X",    "X###X",   "X####X",   "X#####X",  "X######X",
    "X#######X", "X####XXXXX", "X#X##X", "XX X##X", "X  X##X", "    X##X", "    X##X", "     XX"};
constexpr int ARROW_ROWS = sizeof(ARROW) / sizeof(ARROW[0]);

// The picture of the mode the BIOS's mode byte names, as the adapter lays it out.
std::optional<GraphicsScreen> current_screen() {
  Machine& m = machine();
  if (!m.adapter) return std::nullopt;
  return m.adapter->graphics_screen(m.memory.read(BIOS_VIDEO_MODE.linear()));
}
}  // namespace

// INT 33h: unpack the function in AX, call it.
void Mouse::interrupt(Regs& r) {
  switch (r.ax) {
    case mousefn::RESET:  // AX=0000h: reset; AX=FFFFh installed, BX buttons
      reset();
      r.ax = MOUSE_INSTALLED;
      r.bx = MOUSE_BUTTONS;
      break;
    case mousefn::SHOW:  // AX=0001h: show the pointer
      show();
      break;
    case mousefn::HIDE:  // AX=0002h: hide the pointer
      hide();
      break;
    case mousefn::STATUS:  // AX=0003h: BX buttons, CX x, DX y
      machine().poll_input();
      r.bx = buttons_;
      r.cx = static_cast<uint16_t>(x_);
      r.dx = static_cast<uint16_t>(y_);
      break;
    case mousefn::SET_POSITION:  // AX=0004h: the pointer to CX, DX, kept inside the range
      move_to(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      break;
    case mousefn::X_RANGE:  // AX=0007h: CX minimum, DX maximum x
      x_min_ = static_cast<int16_t>(r.cx < r.dx ? r.cx : r.dx);
      x_max_ = static_cast<int16_t>(r.cx < r.dx ? r.dx : r.cx);
      move_to(x_, y_);
      break;
    case mousefn::Y_RANGE:  // AX=0008h: CX minimum, DX maximum y
      y_min_ = static_cast<int16_t>(r.cx < r.dx ? r.cx : r.dx);
      y_max_ = static_cast<int16_t>(r.cx < r.dx ? r.dx : r.cx);
      move_to(x_, y_);
      break;
    default:
      break;
  }
}

void Mouse::reset() {
  erase();
  visible_ = -1;
  std::optional<GraphicsScreen> screen = current_screen();
  x_min_ = y_min_ = 0;
  x_max_ = screen ? screen->pixels.width - 1 : 639;
  y_max_ = screen ? screen->pixels.height - 1 : 199;
  x_ = (x_max_ + 1) / 2;
  y_ = (y_max_ + 1) / 2;
  buttons_ = 0;
}

void Mouse::show() {
  if (visible_ < 0 && ++visible_ == 0) draw();
}

void Mouse::hide() {
  if (visible_-- == 0) erase();
}

void Mouse::move_to(int x, int y) {
  if (x < x_min_) x = x_min_;
  if (x > x_max_) x = x_max_;
  if (y < y_min_) y = y_min_;
  if (y > y_max_) y = y_max_;
  if (x == x_ && y == y_ && (visible_ != 0 || !under_.empty())) return;
  erase();
  x_ = x;
  y_ = y;
  ++changes_;
  if (visible_ == 0) draw();
}

void Mouse::set_buttons(uint16_t buttons) {
  if (buttons != buttons_) ++changes_;
  buttons_ = buttons;
}

void Mouse::draw() {
  erase();
  std::optional<GraphicsScreen> screen = current_screen();
  if (!screen) return;
  const PixelLayout& l = screen->pixels;
  MemoryMap& mem = machine().memory;
  for (int dy = 0; dy < ARROW_ROWS; ++dy) {
    int y = y_ + dy;
    if (y < 0 || y >= l.height) continue;
    for (int dx = 0; ARROW[dy][dx]; ++dx) {
      char c = ARROW[dy][dx];
      int x = x_ + dx;
      if (c == ' ' || x < 0 || x >= l.width) continue;
      uint32_t a = screen->base + l.row_offset(uint32_t(y)) + uint32_t(x / 8);
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      bool saved = false;
      for (const Saved& s : under_) saved = saved || s.linear == a;
      uint8_t v = mem.read(a);
      if (!saved) under_.push_back({a, v});
      mem.write(a, c == '#' ? (v | bit) : (v & ~bit));
    }
  }
}

void Mouse::erase() {
  MemoryMap& mem = machine().memory;
  for (auto it = under_.rbegin(); it != under_.rend(); ++it) mem.write(it->linear, it->value);
  under_.clear();
}

}  // namespace pc
