// The window display on SDL's offscreen video driver: it follows the
// adapter's mode, shows its frame scaled to a 4:3 monitor, and hands the
// window's pointer, buttons, keys and close to the machine.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "host/window/window.h"
#include "host/window/window_display.h"
#include "pc/bios.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t MODE_HERCULES = 0xFF;  // stands for "programmed through the ports"
// Entry i goes to CRTC register i, so the order of the values matters.
constexpr uint8_t HERCULES_GRAPHICS_CRTC[pc::CRTC_PROGRAMMED] = {
    0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr uint8_t HERCULES_GRAPHICS_ON = pc::MODE_GRAPHICS | pc::MODE_ENABLE;

// One adapter under test. The monitor size is the frame's width at 4:3: 640 gives 480 rows and 720
// gives 540, however many rows the frame itself has.
struct Screen {
  pc::AdapterKind adapter;
  uint8_t graphics_mode, text_mode;
  int frame_w, frame_h;      // the adapter's own pixels
  int monitor_w, monitor_h;  // what the monitor makes of them
  uint32_t video;            // where the first bank starts
  // Row y lies in bank y % banks, as line y / banks of it. With a single bank the remainder is 0,
  // so bank_size may be 0. A row takes one bit a pixel: 640 / 8 = 80 bytes, 720 / 8 = 90.
  int banks, bank_size, row_bytes;
};
// clang-format off
constexpr Screen VGA{     pc::AdapterKind::vga,      pc::MODE_VGA_GRAPHICS, pc::MODE_COLOUR_TEXT, 640, 480, 640, 480, 0xA0000, 1, 0,      80};
constexpr Screen EGA{     pc::AdapterKind::ega,      pc::MODE_EGA_GRAPHICS, pc::MODE_COLOUR_TEXT, 640, 350, 640, 480, 0xA0000, 1, 0,      80};
constexpr Screen CGA{     pc::AdapterKind::cga,      pc::MODE_CGA_GRAPHICS, pc::MODE_COLOUR_TEXT, 640, 200, 640, 480, 0xB8000, 2, 0x2000, 80};
constexpr Screen HERCULES{pc::AdapterKind::hercules, MODE_HERCULES,         pc::MODE_MONO_TEXT,   720, 348, 720, 540, 0xB0000, 4, 0x2000, 90};
// clang-format on
constexpr Screen SCREENS[] = {VGA, EGA, CGA, HERCULES};

// Three adapters take a mode number; the Hercules is programmed by hand. There the configuration
// port must allow graphics before the mode port asks for it, and the picture is switched on last,
// when the CRTC has its timings.
void enter_graphics(const Screen& s) {
  if (s.graphics_mode != MODE_HERCULES) return testing_support::set_video_mode(s.graphics_mode);
  pc::outp(pc::PORT_CONFIG, pc::CONFIG_ALLOW_GRAPHICS);
  for (int i = 0; i < pc::CRTC_PROGRAMMED; ++i) {
    // The index port picks the register that the next data write reaches, so each pair must stay
    // in this order.
    pc::outp(pc::PORT_CRTC_INDEX, static_cast<uint8_t>(i));
    pc::outp(pc::PORT_CRTC_DATA, HERCULES_GRAPHICS_CRTC[i]);
  }
  pc::outp(pc::PORT_MODE_CONTROL, HERCULES_GRAPHICS_ON);
}

void leave_graphics(const Screen& s) {
  if (s.graphics_mode != MODE_HERCULES) return testing_support::set_video_mode(s.text_mode);
  // Enable without the graphics bit puts the Hercules back in text.
  pc::outp(pc::PORT_MODE_CONTROL, pc::MODE_ENABLE);
}

// Resets the mouse driver by its interrupt, as a program would. The tests call it after
// enter_graphics() and before they read any pointer position.
void mouse_reset() {
  pc::Regs r;
  r.ax = pc::mousefn::RESET;
  pc::int86(pc::INT_MOUSE, r);
}

// A booted machine with the window display as its only front end.
struct WindowRig {
  // config() runs while tm is being initialised, so SDL_VIDEODRIVER is set before the display is
  // made. If making it fails, display stays null and the test has already been marked as failed.
  explicit WindowRig(const Screen& s, int scale, bool mouse = true) : tm(config(s, mouse)) {
    std::string error;
    display = host::make_window_display("CAT.GIF - Snipora (test)", scale, &error);
    EXPECT_NE(display, nullptr) << error;
    if (display) tm.m.add_frontend(display.get());
  }
  ~WindowRig() {
    // The machine holds a plain pointer to the display, so it is taken off the list before the
    // display is destroyed.
    if (display) tm.m.remove_frontend(display.get());
  }
  static pc::Config config(const Screen& s, bool mouse) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    pc::Config c = testing_support::test_config();
    c.adapter = s.adapter;
    c.mouse = mouse;
    return c;
  }
  // Lets the machine poll the front ends, as the program does when it
  // looks for input.
  void poll() { tm.m.poll_input(); }
  // One event, after the wait that a press or a pointing key imposes.
  void push(SDL_Event e) {
    // SDL_PushEvent gives 1 only for an event that was queued; 0 means a filter dropped it. A
    // failure here leaves push() but not the test.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    std::this_thread::sleep_for(std::chrono::milliseconds(host::POINTER_SPACING_MS + 1));
    poll();
  }
  // Declared before display, so the display is destroyed first, while the machine still exists.
  testing_support::TestMachine tm;
  std::unique_ptr<host::WindowDisplay> display;
};

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(uint8_t which, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = which;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Makes a key press only; no test here sends a release. The scancode matters to the Ctrl-Break
// cases alone, so the others leave it unknown.
SDL_Event key(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.keysym.scancode = scancode;
  return e;
}

SDL_Event text(const char* s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies no more than the event's fixed buffer holds and always ends it with a zero.
  SDL_strlcpy(e.text.text, s, sizeof e.text.text);
  return e;
}

// Window events name their window, unlike the pointer, key and text events above, whose windowID
// stays 0.
SDL_Event window_event(SDL_Window* w, uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.windowID = SDL_GetWindowID(w);
  return e;
}

// The lit pixels of a frame, set by a pattern with detail in every row
// and column, written through the adapter's memory as a program would.
uint8_t pattern_byte(int row, int column, int salt) {
  // Row 1, column 0, salt 1 gives 38 * 157 = 5966, shifted to 745, whose low byte is 0xE9; column
  // 1 gives 0xC1. Another salt gives another picture, which is how a redraw can be told from the
  // old frame.
  return static_cast<uint8_t>((row * 37 + column * 11 + salt) * 0x9D >> 3);
}
void draw_pattern(const Screen& s, int salt) {
  for (int y = 0; y < s.frame_h; ++y) {
    uint32_t row =
        s.video + uint32_t(y % s.banks) * s.bank_size + uint32_t(y / s.banks) * s.row_bytes;
    for (int c = 0; c < s.row_bytes; ++c)
      pc::machine().memory.write(row + c, pattern_byte(y, c, salt));
  }
}

bool window_pixel_lit(SDL_Window* w, int x, int y) {
  // The surface is fetched on every call, since SDL invalidates the old one when the window is
  // resized.
  SDL_Surface* s = SDL_GetWindowSurface(w);
  // pitch is in bytes and may be more than width times BytesPerPixel, so rows are stepped by it.
  const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch;
  uint32_t value = 0;
  SDL_memcpy(&value, row + size_t(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
  uint8_t r, g, b;
  SDL_GetRGB(value, s->format, &r, &g, &b);
  // The result looks at red alone, so this check is what catches any colour other than pure black
  // and white, such as a red mark left on the window.
  EXPECT_TRUE((r == 0 && g == 0 && b == 0) || (r == 0xFF && g == 0xFF && b == 0xFF))
      << "at " << x << "," << y;
  return r == 0xFF;
}

// Every window pixel shows the frame pixel under it.
void expect_window_shows(SDL_Window* w, const pc::Frame& f) {
  int ww, wh;
  SDL_GetWindowSize(w, &ww, &wh);
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x) {
      // Multiplying before dividing keeps the fraction until the end. In a 1280 x 960 window on a
      // 640 x 200 frame, window pixel (2, 5) shows frame pixel (1, 1): 2 * 640 / 1280 and 5 * 200
      // / 960.
      int fx = x * f.width / ww, fy = y * f.height / wh;
      // An ASSERT, so a wrong picture gives one message and not one for each pixel.
      ASSERT_EQ(window_pixel_lit(w, x, y), f.at(fx, fy) != 0)
          << "window " << x << "," << y << " frame " << fx << "," << fy;
    }
}

// A poll that comes sooner after the last present may leave a new frame unshown. This only waits;
// the caller still has to poll.
void wait_past_present_interval() {
  std::this_thread::sleep_for(std::chrono::milliseconds(host::PRESENT_INTERVAL_MS + 4));
}

TEST(Window, OpensOnGraphicsAtMonitorProportionsAndClosesOnText) {
  for (const Screen& s : SCREENS)
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::to_string(s.frame_w) + "x" + std::to_string(s.frame_h) + " at scale " +
                   std::to_string(scale));
      WindowRig rig(s, scale);
      // The poll gives the display its chance to open a window, so finding none means something.
      rig.poll();
      EXPECT_EQ(rig.display->window(), nullptr) << "a window for text";
      enter_graphics(s);
      // No poll comes between the mode change and this: the window must follow the mode at once,
      // on opening and on closing.
      SDL_Window* w = rig.display->window();
      ASSERT_NE(w, nullptr);
      int ww, wh;
      SDL_GetWindowSize(w, &ww, &wh);
      // The EGA's 640 x 350 frame at scale 2 gives 1280 x 960, not 1280 x 700.
      EXPECT_EQ(ww, s.monitor_w * scale);
      EXPECT_EQ(wh, s.monitor_h * scale);
      EXPECT_STREQ(SDL_GetWindowTitle(w), "CAT.GIF - Snipora (test)");
      // SDL_QUERY reads the cursor's state without changing it.
      EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the driver draws the arrow";
      leave_graphics(s);
      EXPECT_EQ(rig.display->window(), nullptr);
      enter_graphics(s);
      EXPECT_NE(rig.display->window(), nullptr) << "a second picture opens it again";
    }
}

TEST(Window, TheWholeScaleIsTheLargestThatFitsTheDesktop) {
  host::WindowRect vga = host::monitor_size(640);
  host::WindowRect hercules = host::monitor_size(720);
  EXPECT_EQ(hercules.h, 540);
  // Twice 640 x 480 is 1280 x 960, which fits; three times would be 1440 high. In the next case
  // 960 rows hold the picture exactly, and the answer is still 1.
  EXPECT_EQ(host::whole_scale(vga, {0, 0, 1920, 1040}), 2);
  EXPECT_EQ(host::whole_scale(vga, {0, 0, 1920, 960}), 1) << "the title bar needs room too";
  // Four times is 1920 high and fits in 2100; five times would need 2400.
  EXPECT_EQ(host::whole_scale(vga, {0, 0, 3840, 2100}), 4);
  // Twice 720 x 540 is 1440 x 1080, too large both ways.
  EXPECT_EQ(host::whole_scale(hercules, {0, 0, 1366, 728}), 1);
  EXPECT_EQ(host::whole_scale(vga, {0, 0, 320, 200}), 1) << "never less than the frame";
}

// A position in the window and the driver position it must become.
struct PointerCase {
  int window_x, window_y;
  int driver_x, driver_y;
};

void expect_pointer_cases(WindowRig& rig, const std::vector<PointerCase>& cases) {
  pc::Mouse& mouse = *rig.tm.m.mouse;
  for (const PointerCase& c : cases) {
    // Each motion gives a position, not a distance, so a case does not depend on the one before
    // it.
    rig.push(motion(c.window_x, c.window_y));
    EXPECT_EQ(mouse.x(), c.driver_x) << "window " << c.window_x << "," << c.window_y;
    EXPECT_EQ(mouse.y(), c.driver_y) << "window " << c.window_x << "," << c.window_y;
  }
}

// Buttons carry their own position, and each one is its own bit.
void expect_buttons(WindowRig& rig, int scale) {
  pc::Mouse& mouse = *rig.tm.m.mouse;
  // The scaled position must come back as (300, 200) at every scale, though no motion event went
  // before the press.
  rig.push(button(SDL_BUTTON_LEFT, true, 300 * scale, 200 * scale));
  EXPECT_EQ(mouse.buttons(), pc::BUTTON_LEFT);
  EXPECT_EQ(mouse.x(), 300);
  EXPECT_EQ(mouse.y(), 200);
  // The left button is still held, so the mask must gather both bits. The releases below then take
  // away one bit at a time.
  rig.push(button(SDL_BUTTON_RIGHT, true, 310 * scale, 210 * scale));
  EXPECT_EQ(mouse.buttons(), pc::BUTTON_LEFT | pc::BUTTON_RIGHT);
  rig.push(button(SDL_BUTTON_MIDDLE, true, 310 * scale, 210 * scale));
  EXPECT_EQ(mouse.buttons(), pc::BUTTON_LEFT | pc::BUTTON_RIGHT) << "a two-button mouse";
  rig.push(button(SDL_BUTTON_LEFT, false, 320 * scale, 220 * scale));
  EXPECT_EQ(mouse.buttons(), pc::BUTTON_RIGHT);
  EXPECT_EQ(mouse.x(), 320);
  rig.push(button(SDL_BUTTON_RIGHT, false, 320 * scale, 220 * scale));
  EXPECT_EQ(mouse.buttons(), 0);
}

TEST(Window, PointerAndButtonsReachTheDriverInItsCoordinatesAtEveryScale) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    WindowRig rig(VGA, scale);
    enter_graphics(VGA);
    mouse_reset();
    int last = scale - 1;  // the last window pixel of a frame pixel
    // At scale 3 the second case is window pixel (371, 233), still frame pixel (123, 77); the
    // third, one further each way at (372, 234), is (124, 78). The last case lies outside the
    // window and is held to its edges.
    expect_pointer_cases(rig, {{0, 0, 0, 0},
                               {123 * scale + last, 77 * scale + last, 123, 77},
                               {124 * scale, 78 * scale, 124, 78},
                               {640 * scale - 1, 480 * scale - 1, 639, 479},
                               {-5, 9000, 0, 479}});
    expect_buttons(rig, scale);
  }
}

TEST(Window, EachPressAndReleaseIsSeenWhereItHappenedAndAfterTheMoveBeforeIt) {
  WindowRig rig(VGA, 1);
  enter_graphics(VGA);
  mouse_reset();
  pc::Mouse& mouse = *rig.tm.m.mouse;
  // All in the queue before the program looks: a quick press and drag.
  for (SDL_Event e : {motion(50, 60), button(SDL_BUTTON_LEFT, true, 100, 110), motion(200, 210),
                      button(SDL_BUTTON_LEFT, false, 300, 310), motion(400, 410)})
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  struct Seen {
    int x, y;
    uint16_t buttons;
  };
  // Each change of the buttons comes after the move before it has been seen.
  for (Seen s : {Seen{50, 60, 0}, Seen{100, 110, pc::BUTTON_LEFT}, Seen{200, 210, pc::BUTTON_LEFT},
                 Seen{300, 310, 0}, Seen{400, 410, 0}}) {
    // One poll for each of the five events. The first must stop at (50, 60) with no button down,
    // though the press is already waiting in the queue.
    rig.poll();
    EXPECT_EQ(mouse.x(), s.x);
    EXPECT_EQ(mouse.y(), s.y);
    EXPECT_EQ(mouse.buttons(), s.buttons);
    // Waiting after the checks puts the next poll past the pointer spacing, so it may take the
    // next event.
    std::this_thread::sleep_for(std::chrono::milliseconds(host::POINTER_SPACING_MS + 1));
  }
}

TEST(Window, ACgaPictureStretchedUprightStillMapsToItsOwnRows) {
  WindowRig rig(CGA, 2);  // 640 x 200 shown as 1280 x 960
  enter_graphics(CGA);
  mouse_reset();
  // Two window columns make one CGA column and 960 / 200 = 4.8 window rows one CGA row, so window
  // row 4 is still row 0 and row 5 is row 1.
  expect_pointer_cases(
      rig, {{0, 0, 0, 0}, {1, 4, 0, 0}, {2, 5, 1, 1}, {640, 480, 320, 100}, {1279, 959, 639, 199}});
}

TEST(Window, AResizedWindowKeepsThePictureUprightAndThePointerOnIt) {
  WindowRig rig(VGA, 1);
  enter_graphics(VGA);
  mouse_reset();
  SDL_Window* w = rig.display->window();
  SDL_SetWindowSize(w, 1000, 600);  // the picture: 800 x 600 from x = 100
  // Lets the display see the new size before any pointer event depends on it.
  rig.poll();
  int ww, wh;
  SDL_GetWindowSize(w, &ww, &wh);
  // The cases below hold only for this size, so the test stops if the resize did not take effect.
  ASSERT_EQ(ww, 1000);
  ASSERT_EQ(wh, 600);
  // At 800 x 600 the picture is 1.25 times the frame: (500 - 100) * 640 / 800 = 320 and 300 * 480
  // / 600 = 240. Beside the picture, x is held to its nearest edge.
  expect_pointer_cases(rig, {{100, 0, 0, 0},
                             {899, 599, 639, 479},
                             {500, 300, 320, 240},
                             {40, 300, 0, 240},
                             {990, 300, 639, 240}});
  // A picture all lit, dark beside it.
  for (uint32_t i = 0; i < uint32_t(VGA.row_bytes) * VGA.frame_h; ++i)
    rig.tm.m.memory.write(VGA.video + i, 0xFF);
  wait_past_present_interval();
  rig.poll();
  // All four columns lie beside the picture, 99 and 900 right at its edges, so each is expected
  // dark.
  for (int x : {0, 99, 900, 999}) EXPECT_EQ(window_pixel_lit(w, x, 300), x >= 100 && x < 900) << x;
}

// The code holds the scan code in its high byte and the character in its low one: Enter is 0x1C
// and 0x0D, while End, with no character, is 0x4F00.
struct KeyCase {
  SDL_Keycode sym;
  uint16_t mod;
  pc::KeyCode code;
};
// clang-format off
constexpr KeyCase KEY_CASES[] = {
    {SDLK_ESCAPE,    KMOD_NONE,  0x011B},
    {SDLK_END,       KMOD_NONE,  0x4F00},
    {SDLK_RETURN,    KMOD_NONE,  0x1C0D},
    {SDLK_KP_ENTER,  KMOD_NUM,   0x1C0D},
    {SDLK_HOME,      KMOD_NONE,  0x4700},
    {SDLK_PAGEDOWN,  KMOD_NONE,  0x5100},
    {SDLK_F1,        KMOD_NONE,  0x3B00},
    {SDLK_F10,       KMOD_NONE,  0x4400},
    {SDLK_BACKSPACE, KMOD_NONE,  0x0E08},
    {SDLK_KP_1,      KMOD_NONE,  0x4F00},  // the keypad's End with Num Lock off
    {SDLK_KP_9,      KMOD_NONE,  0x4900},
    {SDLK_a,         KMOD_LCTRL, 0x1E01},
    {SDLK_z,         KMOD_RCTRL, 0x2C1A},
    {SDLK_x,         KMOD_LALT,  0x2D00},
};
// clang-format on

TEST(Window, KeysReachTheKeyboardWithScanAndCharacterCodes) {
  WindowRig rig(VGA, 1);
  enter_graphics(VGA);
  pc::Keyboard& kb = rig.tm.m.keyboard;
  for (const KeyCase& c : KEY_CASES) {
    rig.push(key(c.sym, c.mod));
    // Each press must give exactly one code: one is waiting, it is the right one, and nothing
    // follows it.
    ASSERT_TRUE(kb.waiting()) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(kb.pop(), c.code) << SDL_GetKeyName(c.sym);
    EXPECT_FALSE(kb.waiting()) << SDL_GetKeyName(c.sym);
  }
  // Characters come as text: the keyboard layout has had its say.
  rig.push(text("aZ7?"));
  // One text event gives four codes in order. Shifted characters keep their key's scan code: 'Z'
  // is 0x2C with 0x5A, and '?' is 0x35, the slash key, with 0x3F.
  for (pc::KeyCode expected : {0x1E61, 0x2C5A, 0x0837, 0x353F}) {
    ASSERT_TRUE(kb.waiting());
    EXPECT_EQ(kb.pop(), expected);
  }
  // The keypad's digits with Num Lock on are text, and an 'a' key makes
  // no key of its own: its text does.
  rig.push(key(SDLK_KP_1, KMOD_NUM));
  rig.push(key(SDLK_a, KMOD_NONE));
  rig.push(text("\xC3\xA9"));  // no PC key for a character beyond ASCII
  EXPECT_FALSE(kb.waiting());
}

TEST(Window, ArrowsMoveThePointerAndSpacePressesAndReleasesWhileThePictureIsShown) {
  {
    // The block ends this rig's life before the second machine is booted below.
    WindowRig rig(VGA, 2);
    enter_graphics(VGA);
    mouse_reset();
    pc::Mouse& mouse = *rig.tm.m.mouse;
    rig.poll();  // the window's own first events
    // Sets the starting point in driver coordinates. The steps below build on one another from
    // here, so their order matters.
    rig.tm.m.input.point_at(100, 100);
    // The state expected after the event. An arrow moves one frame pixel and Shift makes it eight,
    // so x goes from 101 to 93; the window's scale of 2 plays no part.
    struct Step {
      SDL_Event event;
      int x, y;
      uint16_t buttons;
    };
    SDL_Event held_space = key(SDLK_SPACE, KMOD_NONE);
    // Marks the press as the keyboard's own repeat. Space changes the button with each fresh
    // press, so a repeat taken for one would let go of it.
    held_space.key.repeat = 1;
    const Step steps[] = {
        {key(SDLK_RIGHT, KMOD_NONE), 101, 100, 0},
        {key(SDLK_DOWN, KMOD_LSHIFT), 101, 108, 0},
        {key(SDLK_SPACE, KMOD_NONE), 101, 108, pc::BUTTON_LEFT},
        {held_space, 101, 108, pc::BUTTON_LEFT},
        {text(" "), 101, 108, pc::BUTTON_LEFT},  // Space's text is no second press
        {key(SDLK_LEFT, KMOD_RSHIFT), 93, 108, pc::BUTTON_LEFT},
        {key(SDLK_UP, KMOD_NONE), 93, 107, pc::BUTTON_LEFT},
        {key(SDLK_SPACE, KMOD_NONE), 93, 107, 0},
    };
    for (const Step& s : steps) {
      rig.push(s.event);
      EXPECT_EQ(mouse.x(), s.x);
      EXPECT_EQ(mouse.y(), s.y);
      EXPECT_EQ(mouse.buttons(), s.buttons);
    }
    EXPECT_FALSE(rig.tm.m.keyboard.waiting()) << "the program saw no pointing key";
  }
  // Without a mouse driver the arrows and Space are the program's keys.
  WindowRig mouseless(VGA, 1, false);
  enter_graphics(VGA);
  // Both presses are sent before either is read, so the keyboard must also keep their order. Space
  // gives its code here without a text event.
  mouseless.push(key(SDLK_LEFT, KMOD_NONE));
  mouseless.push(key(SDLK_SPACE, KMOD_NONE));
  pc::Keyboard& kb = mouseless.tm.m.keyboard;
  ASSERT_TRUE(kb.waiting());
  EXPECT_EQ(kb.pop(), pc::keys::LEFT);
  ASSERT_TRUE(kb.waiting());
  EXPECT_EQ(kb.pop(), pc::keys::SPACE);
}

TEST(Window, CtrlBreakAndCtrlCAreCtrlBreak) {
  struct BreakCase {
    SDL_Keycode sym;
    uint16_t mod;
    SDL_Scancode scancode;
    bool breaks;
  };
  constexpr BreakCase cases[] = {{SDLK_c, KMOD_LCTRL, SDL_SCANCODE_C, true},
                                 {SDLK_PAUSE, KMOD_RCTRL, SDL_SCANCODE_PAUSE, true},
                                 {SDLK_PAUSE, KMOD_NONE, SDL_SCANCODE_PAUSE, false},
                                 {SDLK_c, KMOD_NONE, SDL_SCANCODE_C, false}};
  for (const BreakCase& c : cases) {
    // A new machine for each case, so a break left pending by one cannot be seen by the next.
    WindowRig rig(VGA, 1);
    enter_graphics(VGA);
    rig.push(key(c.sym, c.mod, c.scancode));
    EXPECT_EQ(rig.tm.m.break_pending.load(), c.breaks) << SDL_GetKeyName(c.sym) << " " << c.mod;
    if (c.breaks) {
      EXPECT_FALSE(rig.tm.m.keyboard.waiting()) << "a break is no key";
    }
  }
}

TEST(Window, ClosingTheWindowIsOneEsc) {
  WindowRig rig(VGA, 2);
  enter_graphics(VGA);
  SDL_Window* w = rig.display->window();
  // SDL itself follows the closing of the last window with SDL_QUIT, so one action can arrive as
  // both events. Three requests in a row must still make a single Esc.
  rig.push(window_event(w, SDL_WINDOWEVENT_CLOSE));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  rig.push(quit);
  rig.push(window_event(w, SDL_WINDOWEVENT_CLOSE));
  pc::Keyboard& kb = rig.tm.m.keyboard;
  ASSERT_TRUE(kb.waiting());
  EXPECT_EQ(kb.pop(), pc::keys::ESC);
  EXPECT_FALSE(kb.waiting()) << "one close, one Esc";
  // The next picture's window can be closed again.
  leave_graphics(VGA);
  // Opening a new window must make closing count again; this time SDL_QUIT alone asks for it.
  enter_graphics(VGA);
  rig.push(quit);
  ASSERT_TRUE(kb.waiting());
  EXPECT_EQ(kb.pop(), pc::keys::ESC);
}

TEST(Window, ShowsTheAdaptersFrameScaledToTheMonitor) {
  for (const Screen& s : SCREENS)
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::to_string(s.frame_w) + "x" + std::to_string(s.frame_h) + " at scale " +
                   std::to_string(scale));
      WindowRig rig(s, scale);
      enter_graphics(s);
      draw_pattern(s, 1);
      rig.poll();
      // Rendered after the poll with no write to video memory between them, so it is the very
      // frame the window should show.
      pc::Frame frame = rig.tm.m.adapter->render();
      ASSERT_EQ(frame.width, s.frame_w);
      ASSERT_EQ(frame.height, s.frame_h);
      expect_window_shows(rig.display->window(), frame);
    }
}

TEST(Window, RedrawsOnlyWhenVideoMemoryChanged) {
  WindowRig rig(VGA, 1);
  enter_graphics(VGA);
  draw_pattern(VGA, 2);
  rig.poll();
  SDL_Window* w = rig.display->window();
  // A mark of our own on the window stays while video memory stays.
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  SDL_Rect mark{10, 10, 4, 4};
  // The frame is black and white only, so red cannot come from the display's own drawing.
  SDL_FillRect(surface, &mark, SDL_MapRGB(surface->format, 0xFF, 0, 0));
  // Without this wait the mark could survive merely because the next present was not yet due.
  wait_past_present_interval();
  rig.poll();
  // The pitch is in bytes and a pixel takes four, so with a pitch of 2560 this is pixel 10 * 2560
  // / 4 + 10 = 6410, the mark's corner at (10, 10).
  uint32_t pixel = static_cast<const uint32_t*>(surface->pixels)[10 * surface->pitch / 4 + 10];
  uint8_t r, g, b;
  SDL_GetRGB(pixel, surface->format, &r, &g, &b);
  // Full red with no green is the mark itself; a repainted pixel would have both at 0 or both at
  // 0xFF.
  EXPECT_EQ(r, 0xFF);
  EXPECT_EQ(g, 0);
  // A write to video memory brings the frame back, and the change with it.
  draw_pattern(VGA, 3);
  wait_past_present_interval();
  rig.poll();
  // This also proves the mark gone, since window_pixel_lit() fails on red.
  expect_window_shows(w, rig.tm.m.adapter->render());
}

TEST(Window, NoDesktopWithoutADisplayOrWithAnOffscreenDriver) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // The driver's name alone decides this one: the display variables have not been touched yet.
  EXPECT_FALSE(host::desktop_available());
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // With no driver named, the answer rests on the two display variables, both now unset. They stay
  // unset for the rest of the process, while WindowRig sets SDL_VIDEODRIVER again for itself.
  EXPECT_FALSE(host::desktop_available());
}

}  // namespace
