#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "host/alternate_screen.h"
#include "host/selection_text.h"
#include "host/signals.h"
#include "host/terminal/terminal_braille.h"
#include "host/terminal/terminal_images.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_kitty.h"
#include "host/write_all.h"
#include "pc/machine.h"

namespace host {

namespace {

// No cursor, and mouse reports: presses and releases (1000), motion with a
// button held (1002) and without (1003), in SGR form (1006).
constexpr char ENTER_GRAPHICS[] = "\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
// Everything above undone.
constexpr char LEAVE_GRAPHICS[] =
    "\x1b[?1016l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h";
// The picture's own alternate screen, when the run does not hold one: the
// text before it waits on the normal screen.
constexpr char ENTER_SCREEN[] = "\x1b[?1049h";
constexpr char LEAVE_SCREEN[] = "\x1b[?1049l";
constexpr char ASK_PIXEL_MOUSE[] = "\x1b[?1016$p";  // DECRQM: are SGR-pixel reports known?
constexpr char ASK_CELL_SIZE[] = "\x1b[16t";        // answered CSI 6 ; height ; width t
constexpr char ASK_TEXT_AREA[] = "\x1b[14t";        // answered CSI 4 ; height ; width t
constexpr char ASK_ATTRIBUTES[] = "\x1b[c";         // every terminal answers CSI ? ... c
constexpr char USE_PIXEL_MOUSE[] = "\x1b[?1016h";
constexpr char CLEAR_SCREEN[] = "\x1b[0;97;40m\x1b[2J";

constexpr int MODE_PIXEL_MOUSE = 1016;
// DECRPM states: 0 unknown mode, 1 set, 2 reset, 3 always set, 4 always reset.
constexpr int DECRPM_SET = 1;
constexpr int DECRPM_ALWAYS_SET = 3;

constexpr uint64_t REDRAW_INTERVAL_US = 33000;  // at most about 30 redraws a second
constexpr uint64_t POINTER_SPACING_US = 10000;
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;
constexpr size_t READ_CHUNK = 4096;
// How long the terminal may take to answer what it can draw; one that never
// answers gets braille.
constexpr uint64_t ANSWER_TIMEOUT_US = 200000;
// A terminal that tells no pixel sizes is taken to have a VGA text cell.
constexpr int GUESSED_CELL_WIDTH = 8;
constexpr int GUESSED_CELL_HEIGHT = 16;
// Kitty keeps every small image drawn over the picture; past this many the
// picture is sent whole again and they are freed.
constexpr uint32_t KITTY_IMAGES_MAX = 256;

// What a signal handler needs to give the terminal back: plain data only.
struct Tty {
  int in = -1;
  int out = -1;
  termios saved{};
  volatile sig_atomic_t held = 0;      // the terminal's modes are ours
  volatile sig_atomic_t graphics = 0;  // mouse reports on
  volatile sig_atomic_t screen = 0;    // on an alternate screen of the picture's own
  volatile sig_atomic_t tmux = 0;      // inside tmux: kitty images go through it
  volatile sig_atomic_t kitty = 0;     // kitty images may be on the screen
};
Tty tty;
volatile sig_atomic_t resized = 0;

struct sigaction old_winch;

// Safe in a signal handler and at exit; does nothing the second time.
void give_back() {
  if (tty.graphics) {
    tty.graphics = 0;
    if (tty.kitty && tty.tmux)
      write_all(tty.out, {KITTY_DELETE_ALL_THROUGH_TMUX, sizeof KITTY_DELETE_ALL_THROUGH_TMUX - 1});
    else if (tty.kitty)
      write_all(tty.out, {KITTY_DELETE_ALL, sizeof KITTY_DELETE_ALL - 1});
    write_all(tty.out, {LEAVE_GRAPHICS, sizeof LEAVE_GRAPHICS - 1});
  }
  if (tty.screen) {
    tty.screen = 0;
    write_all(tty.out, {LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1});
  }
  if (tty.held) {
    tty.held = 0;
    ::tcsetattr(tty.in, TCSADRAIN, &tty.saved);
  }
}

void on_resize(int) {
  resized = 1;
}

termios text_modes() {
  return key_modes(tty.saved);
}

// While the picture shows nothing raises a signal: Ctrl+C comes as a byte.
termios graphics_modes() {
  termios t = text_modes();
  t.c_lflag &= ~ISIG;
  return t;
}

void set_modes(const termios& t) {
  ::tcsetattr(tty.in, TCSADRAIN, &t);
  tty.held = 1;
}

uint64_t now_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool is_arrow(pc::KeyCode k) {
  return k == pc::keys::UP || k == pc::keys::DOWN || k == pc::keys::LEFT || k == pc::keys::RIGHT;
}

enum class Drawing { braille, sixel, kitty };

// Cells the numbers' line takes, blanks after them included, so a shorter
// line covers a longer one before it: "(65535,65535)-(65535,65535)  65536 x 65536".
constexpr int NUMBERS_ROOM = 48;

class TerminalDisplay : public pc::Frontend {
 public:
  explicit TerminalDisplay(GraphicsKind graphics);
  ~TerminalDisplay() override;
  void display_changed() override;
  void poll() override;
  void view_reported(const pc::ViewReport& r) override;

 private:
  void draw_numbers();
  void enter();
  void leave();
  void read_input();
  void apply_events();
  bool moves_pointer(const TerminalEvent& e) const;
  bool apply(const TerminalEvent& e);
  void measure();
  void relayout();
  void redraw();
  void draw_braille(const pc::Frame& frame);
  void draw_pixels(pc::Frame frame);
  void ask_terminal(GraphicsKind graphics);
  bool take_size(const TerminalEvent& e);
  bool take_answer(const TerminalEvent& e);
  void use_pixel_mouse();
  void send(const std::string& s) { write_all(tty.out, s); }

  TerminalParser parser_;
  std::deque<TerminalEvent> events_;
  std::vector<TerminalEvent> parsed_;
  int columns_ = DEFAULT_COLUMNS, rows_ = DEFAULT_ROWS;
  int cell_width_ = 0, cell_height_ = 0;  // pixels; 0 while unknown
  Drawing drawing_ = Drawing::braille;
  bool choosing_ = false;  // the drawing waits for the terminal's attributes
  bool kitty_answered_ = false;
  bool sixel_asked_for_ = false;  // SNIPORA_GRAPHICS=sixel, whatever tmux draws
  BrailleLayout layout_;
  PixelLayout pixels_;
  pc::Frame shown_frame_;  // what the images show
  uint32_t next_image_ = 1;
  std::vector<BrailleCell> shown_;
  bool stale_ = true;  // the screen must be cleared and drawn whole
  uint64_t generation_ = 0;
  int pointer_column_ = -1, pointer_row_ = -1;
  uint64_t drawn_us_ = 0;
  uint64_t held_until_us_ = 0;
  bool pixel_mouse_known_ = false;
  bool pixel_mouse_ = false;
  std::string numbers_;  // the selection or the pointer, beside or under the picture
  bool numbers_drawn_ = false;
};

TerminalDisplay::TerminalDisplay(GraphicsKind graphics) {
  static bool registered = false;
  if (!registered) std::atexit(give_back);
  registered = true;
  undo_on_fatal_signal(give_back);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_resize;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, &old_winch);
  tty.tmux = std::getenv("TMUX") != nullptr;
  set_modes(text_modes());
  if (graphics != GraphicsKind::braille) ask_terminal(graphics);
  display_changed();
}

// Asks for the pixel sizes and, when it is to choose, what the terminal
// draws. Every terminal answers its device attributes, after the answers to
// the questions before; the wait ends there or at the time-out. Keys typed
// meanwhile are kept.
void TerminalDisplay::ask_terminal(GraphicsKind graphics) {
  if (graphics == GraphicsKind::sixel) drawing_ = Drawing::sixel;
  if (graphics == GraphicsKind::kitty) drawing_ = Drawing::kitty;
  sixel_asked_for_ = graphics == GraphicsKind::sixel;
  choosing_ = graphics == GraphicsKind::automatic;
  measure();
  // tmux would take the kitty query for a title; it answers the rest itself.
  std::string kitty_query = tty.tmux ? tmux_passthrough(KITTY_QUERY) : KITTY_QUERY;
  send((choosing_ ? kitty_query : "") + ASK_TEXT_AREA + ASK_CELL_SIZE + ASK_ATTRIBUTES);
  bool answered = false;
  uint64_t until = now_us() + ANSWER_TIMEOUT_US;
  for (uint64_t now = now_us(); !answered && now < until; now = now_us()) {
    pollfd p{tty.in, POLLIN, 0};
    if (::poll(&p, 1, int((until - now + 999) / 1000)) <= 0) continue;
    char buf[READ_CHUNK];
    ssize_t n = ::read(tty.in, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
      continue;
    }
    parser_.feed(std::string_view(buf, static_cast<size_t>(n)), now_us(), &parsed_);
    for (const TerminalEvent& e : parsed_) {
      answered |= e.kind == TerminalEvent::device_attributes;
      if (!take_answer(e) && !take_size(e)) events_.push_back(e);
    }
    parsed_.clear();
  }
}

// Takes the terminal's answer to what it draws; false for any other event.
// An answer slower than the time-out (a long way over SSH) still counts:
// the picture changes from braille to pixels.
bool TerminalDisplay::take_answer(const TerminalEvent& e) {
  if (e.kind == TerminalEvent::graphics_reply) {
    kitty_answered_ = e.ok;
    return true;
  }
  if (e.kind != TerminalEvent::device_attributes) return false;
  if (!choosing_) return true;
  choosing_ = false;
  drawing_ = kitty_answered_ ? Drawing::kitty : e.sixel ? Drawing::sixel : Drawing::braille;
  if (tty.graphics && drawing_ != Drawing::braille) {
    tty.kitty = drawing_ == Drawing::kitty;
    relayout();
  }
  return true;
}

// Takes a size the terminal reported; false for any other event.
bool TerminalDisplay::take_size(const TerminalEvent& e) {
  if (e.kind == TerminalEvent::cell_size && e.width > 0 && e.height > 0) {
    cell_width_ = e.width;
    cell_height_ = e.height;
    return true;
  }
  if (e.kind == TerminalEvent::text_area && e.width >= columns_ && e.height >= rows_) {
    cell_width_ = e.width / columns_;
    cell_height_ = e.height / rows_;
    return true;
  }
  return e.kind == TerminalEvent::cell_size || e.kind == TerminalEvent::text_area;
}

TerminalDisplay::~TerminalDisplay() {
  give_back();
  forget_on_fatal_signal(give_back);
  ::sigaction(SIGWINCH, &old_winch, nullptr);
  ::close(tty.in);
  ::close(tty.out);
  tty.in = tty.out = -1;
}

void TerminalDisplay::display_changed() {
  pc::Machine& m = pc::machine();
  bool graphics = m.adapter && m.adapter->graphics();
  if (graphics && !tty.graphics) enter();
  if (!graphics && tty.graphics) leave();
}

void TerminalDisplay::enter() {
  pc::Machine& m = pc::machine();
  // Text the console still holds belongs on the screen it leaves.
  m.console.flush();
  set_modes(graphics_modes());
  tty.graphics = 1;
  tty.kitty = drawing_ == Drawing::kitty;
  tty.screen = !holding_alternate_screen();
  std::string out = std::string(tty.screen ? ENTER_SCREEN : "") + ENTER_GRAPHICS + ASK_PIXEL_MOUSE;
  if (cell_width_ == 0) out += ASK_CELL_SIZE;
  send(out);
  measure();
  stale_ = true;
  redraw();
}

void TerminalDisplay::leave() {
  numbers_.clear();
  give_back();
  set_modes(text_modes());
  pixel_mouse_ = false;
  shown_frame_ = pc::Frame{};
  std::erase_if(events_, [](const TerminalEvent& e) { return e.kind == TerminalEvent::mouse; });
}

void TerminalDisplay::measure() {
  winsize ws{};
  if (::ioctl(tty.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cell_width_ = ws.ws_xpixel / ws.ws_col;
      cell_height_ = ws.ws_ypixel / ws.ws_row;
    }
  }
}

// Reports that come before the next redraw are already read against the new size.
void TerminalDisplay::relayout() {
  layout_ = braille_layout(columns_, rows_, layout_.frame_width, layout_.frame_height, cell_width_,
                           cell_height_);
  // A SIXEL image on the last row would scroll the screen as the cursor
  // moves past it.
  pixels_ = pixel_layout(columns_, drawing_ == Drawing::sixel ? rows_ - 1 : rows_,
                         cell_width_ ? cell_width_ : GUESSED_CELL_WIDTH,
                         cell_height_ ? cell_height_ : GUESSED_CELL_HEIGHT, pixels_.frame_width,
                         pixels_.frame_height);
  stale_ = true;
}

void TerminalDisplay::poll() {
  read_input();
  apply_events();
  if (!tty.graphics) return;
  if (resized) {
    resized = 0;
    measure();
    relayout();
  }
  pc::Machine& m = pc::machine();
  int column = -1, row = -1;
  std::optional<pc::Pointer> pointer = m.input.pointer();
  if (drawing_ == Drawing::braille && pointer && pointer->shown)
    braille_frame_to_cell(layout_, pointer->x, pointer->y, &column, &row);
  bool changed = stale_ || pc::video_generation() != generation_ || column != pointer_column_ ||
                 row != pointer_row_;
  // On the machine's clock: a script's shot after a short wait finds the
  // screen drawn.
  if (changed && m.clock.now_us() - drawn_us_ >= REDRAW_INTERVAL_US) redraw();
  if (!numbers_drawn_) draw_numbers();
}

void TerminalDisplay::view_reported(const pc::ViewReport& r) {
  std::string numbers = selection_text(r);
  if (numbers == numbers_) return;
  numbers_ = numbers;
  numbers_drawn_ = false;
}

// On the last row, where the picture leaves it free below or beside it; a
// terminal too small for both keeps the picture whole. The cursor stays put.
void TerminalDisplay::draw_numbers() {
  if (!tty.graphics || numbers_.empty()) return;
  int left, right, bottom;  // the picture's cells: first column, last column + 1, last row + 1
  if (drawing_ == Drawing::braille) {
    left = layout_.left;
    right = left + (layout_.dots_wide + BRAILLE_DOTS_WIDE - 1) / BRAILLE_DOTS_WIDE;
    bottom = layout_.top + (layout_.dots_high + BRAILLE_DOTS_HIGH - 1) / BRAILLE_DOTS_HIGH;
  } else {
    left = pixels_.left;
    right = left + (pixels_.width + pixels_.cell_width - 1) / std::max(pixels_.cell_width, 1);
    bottom =
        pixels_.top + (pixels_.height + pixels_.cell_height - 1) / std::max(pixels_.cell_height, 1);
  }
  int column;
  if (bottom < rows_)
    column = 0;  // a free row under the picture
  else if (right + 1 + NUMBERS_ROOM <= columns_)
    column = right + 1;  // beside it
  else
    return;
  std::string line = numbers_;
  line.resize(std::max<size_t>(NUMBERS_ROOM, line.size()), ' ');
  line.resize(std::min<size_t>(line.size(), size_t(columns_ - column)));
  send("\0337\033[" + std::to_string(rows_) + ";" + std::to_string(column + 1) + "H" + line +
       "\0338");
  numbers_drawn_ = true;
}

void TerminalDisplay::read_input() {
  char buf[READ_CHUNK];
  uint64_t now = now_us();
  ssize_t n;
  do {
    n = ::read(tty.in, buf, sizeof buf);
    if (n > 0) parser_.feed(std::string_view(buf, static_cast<size_t>(n)), now, &parsed_);
  } while (n == static_cast<ssize_t>(sizeof buf));
  parser_.expire(now, &parsed_);
  events_.insert(events_.end(), parsed_.begin(), parsed_.end());
  parsed_.clear();
}

// The program must see every press and release, each where it happened,
// and for long enough for its loop to act on it, even when the terminal
// sends a whole drag at once (a slow link, tmux): after a change of the
// buttons, or a move not followed by another mere move, the rest waits.
void TerminalDisplay::apply_events() {
  uint64_t now = now_us();
  while (!events_.empty() && now >= held_until_us_) {
    TerminalEvent e = events_.front();
    events_.pop_front();
    bool moved = moves_pointer(e);
    if (apply(e) || (moved && (events_.empty() || !moves_pointer(events_.front())))) {
      held_until_us_ = now + POINTER_SPACING_US;
      return;
    }
  }
}

bool TerminalDisplay::moves_pointer(const TerminalEvent& e) const {
  if (!tty.graphics) return false;
  if (e.kind == TerminalEvent::mouse) return e.action == TerminalEvent::motion;
  return e.kind == TerminalEvent::key && is_arrow(e.code);
}

// Applies one event; true when it changed the buttons.
bool TerminalDisplay::apply(const TerminalEvent& e) {
  pc::Machine& m = pc::machine();
  switch (e.kind) {
    case TerminalEvent::ctrl_break:
      m.input.ctrl_break();
      return false;
    case TerminalEvent::cell_size:
    case TerminalEvent::text_area:
      if (take_size(e) && cell_width_ > 0) {
        relayout();
        use_pixel_mouse();
      }
      return false;
    case TerminalEvent::device_attributes:
    case TerminalEvent::graphics_reply:
      take_answer(e);
      return false;
    case TerminalEvent::mode_state:
      if (e.mode == MODE_PIXEL_MOUSE) {
        pixel_mouse_known_ = e.state >= DECRPM_SET && e.state <= DECRPM_ALWAYS_SET;
        use_pixel_mouse();
      }
      return false;
    case TerminalEvent::mouse: {
      if (!tty.graphics || !m.input.has_pointer()) return false;
      int x, y;
      if (drawing_ != Drawing::braille && pixel_mouse_)
        pixel_report_to_frame(pixels_, e.x, e.y, &x, &y);
      else if (drawing_ != Drawing::braille)
        cell_report_to_frame(pixels_, e.x, e.y, &x, &y);
      else if (pixel_mouse_)
        braille_pixel_to_frame(layout_, e.x, e.y, &x, &y);
      else
        braille_cell_to_frame(layout_, e.x, e.y, &x, &y);
      m.input.point_at(x, y);
      uint16_t button = e.button == MOUSE_LEFT    ? pc::BUTTON_LEFT
                        : e.button == MOUSE_RIGHT ? pc::BUTTON_RIGHT
                                                  : 0;
      if (e.action == TerminalEvent::press) return m.input.set_button(button, true);
      // A release that names no button lets go of all.
      if (e.action == TerminalEvent::release)
        return button ? m.input.set_button(button, false) : m.input.hold(0);
      return false;
    }
    case TerminalEvent::key:
      return m.input.typed(e.code, e.shift) == pc::KeyPointing::changed_button;
  }
  return false;
}

// Pixel reports are only understood with the cell's size in pixels.
void TerminalDisplay::use_pixel_mouse() {
  if (pixel_mouse_ || !pixel_mouse_known_ || cell_width_ == 0 || !tty.graphics) return;
  pixel_mouse_ = true;
  send(USE_PIXEL_MOUSE);
}

void TerminalDisplay::redraw() {
  pc::Frame frame = pc::machine().adapter->render();
  if (drawing_ == Drawing::braille)
    draw_braille(frame);
  else
    draw_pixels(std::move(frame));
  generation_ = pc::video_generation();
  drawn_us_ = pc::machine().clock.now_us();
  if (stale_) numbers_drawn_ = false;  // the screen was cleared
  stale_ = false;
}

void TerminalDisplay::draw_braille(const pc::Frame& frame) {
  pc::Machine& m = pc::machine();
  std::string out;
  if (stale_ || frame.width != layout_.frame_width || frame.height != layout_.frame_height) {
    layout_ = braille_layout(columns_, rows_, frame.width, frame.height, cell_width_, cell_height_);
    shown_.assign(size_t(columns_) * rows_, 0);
    out = CLEAR_SCREEN;
  }
  std::vector<BrailleCell> cells = braille_cells(frame, layout_);
  pointer_column_ = pointer_row_ = -1;
  if (std::optional<pc::Pointer> pointer = m.input.pointer(); pointer && pointer->shown) {
    braille_frame_to_cell(layout_, pointer->x, pointer->y, &pointer_column_, &pointer_row_);
    cells[size_t(pointer_row_) * columns_ + pointer_column_] |= CELL_POINTER;
  }
  out += braille_update(shown_, cells, layout_);
  send(out);
  shown_ = std::move(cells);
}

// The pointer and the rubber band are in the frame as in video memory; only
// the parts of the picture that changed are sent again.
void TerminalDisplay::draw_pixels(pc::Frame frame) {
  std::string out;
  std::vector<WindowRect> parts;
  bool whole = stale_ || frame.width != shown_frame_.width || frame.height != shown_frame_.height;
  if (!whole) {
    parts = changed_parts(shown_frame_, frame, pixels_);
    whole = drawing_ == Drawing::kitty && next_image_ + parts.size() > KITTY_IMAGES_MAX;
  }
  std::string images;
  if (whole) {
    pixels_.frame_width = frame.width;
    pixels_.frame_height = frame.height;
    relayout();
    out = CLEAR_SCREEN;
    if (drawing_ == Drawing::kitty) images = KITTY_DELETE_ALL;
    next_image_ = 1;
    parts = {WindowRect{0, 0, pixels_.width, pixels_.height}};
  }
  images += draw_parts(frame, pixels_, parts,
                       drawing_ == Drawing::sixel ? ImageProtocol::sixel : ImageProtocol::kitty,
                       &next_image_);
  // Inside tmux, kitty images (which tmux never draws) and SIXEL asked for
  // by name go to the terminal outside, cursor moves and all; SIXEL that
  // tmux said it draws goes to tmux.
  bool outside = tty.tmux && (drawing_ == Drawing::kitty || sixel_asked_for_);
  send(out + (outside ? tmux_passthrough(images) : images));
  shown_frame_ = std::move(frame);
}

}  // namespace

bool terminal_available() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && term && *term &&
         std::strcmp(term, "dumb") != 0;
}

std::unique_ptr<pc::Frontend> open_terminal(GraphicsKind graphics, std::string* error) {
  if (tty.in >= 0) {
    *error = "the terminal display is already open";
    return nullptr;
  }
  int in = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  int out = in >= 0 ? ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY) : -1;
  if (out < 0 || ::tcgetattr(in, &tty.saved) != 0) {
    *error = std::string("there is no terminal to show the picture in (/dev/tty: ") +
             std::strerror(errno) + ")";
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return nullptr;
  }
  tty.in = in;
  tty.out = out;
  return std::make_unique<TerminalDisplay>(graphics);
}

}  // namespace host
