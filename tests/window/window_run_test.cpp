// Whole runs of the program in the window on SDL's offscreen driver: what a
// person's actions in the window do to the files.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "control/startup.h"
#include "host/png.h"
#include "host/window/window_display.h"
#include "pc/machine.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;

// Plays a person at the window: once the picture is shown, one step every
// few polls, so the program sees each of them. A run that never gets that
// far ends with a status of its own.
using Step = std::function<void(host::WindowDisplay&)>;
class Person : public pc::Frontend {
 public:
  Person(host::WindowDisplay& display, std::vector<Step> steps)
      : display_(display), steps_(std::move(steps)) {}
  void poll() override {
    if (++polls_ > POLL_LIMIT) pc::machine().terminate(NEVER_SHOWN);
    if (next_ == steps_.size() || !display_.window() || polls_ % POLLS_A_STEP) return;
    steps_[next_++](display_);
  }
  static constexpr int NEVER_SHOWN = 99;

 private:
  static constexpr int POLL_LIMIT = 1000000;
  static constexpr int POLLS_A_STEP = 20;
  host::WindowDisplay& display_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int polls_ = 0;
};

int run_in_window(const std::string& folder, const char* picture, std::vector<Step> steps,
                  std::unique_ptr<host::WindowDisplay>* kept = nullptr) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  pc::Config config = testing_support::test_config();
  config.drive_c = folder;
  testing_support::TestMachine tm(config);
  std::string error;
  auto display = host::make_window_display(std::string(picture) + " - Snipora (vga)", 1, &error);
  EXPECT_NE(display, nullptr) << error;
  if (!display) return -1;
  Person person(*display, std::move(steps));
  tm.m.add_frontend(display.get());
  tm.m.add_frontend(&person);
  std::string source = picture;
  char program[] = "SNIPORA", dest[] = "part";
  char* argv[] = {program, source.data(), dest};
  int status;
  try {
    status = snipora_main(3, argv);
  } catch (const pc::ProgramExit& e) {
    status = e.status;
  }
  tm.m.end_program();
  tm.m.frontends.clear();
  if (kept) *kept = std::move(display);
  return status;
}

void copy_sample(const TempDir& dir, const std::string& name) {
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/" + name + ".gif",
                             dir.file(name + ".gif"));
}

// What the window presents, lit where it is white.
pc::Frame window_pixels(SDL_Window* w) {
  SDL_Surface* s = SDL_GetWindowSurface(w);
  pc::Frame f;
  f.width = static_cast<uint16_t>(s->w);
  f.height = static_cast<uint16_t>(s->h);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      uint32_t v = 0;
      const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch;
      SDL_memcpy(&v, row + size_t(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
      uint8_t r, g, b;
      SDL_GetRGB(v, s->format, &r, &g, &b);
      f.pixels.push_back(r == 0xFF && g == 0xFF && b == 0xFF);
    }
  return f;
}

void push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

Step button(bool down, int x, int y) {
  return [=](host::WindowDisplay&) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    push(e);
  };
}

Step motion(int x, int y) {
  return [=](host::WindowDisplay&) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  };
}

// On the 640 x 480 window of scale 1, window and driver coordinates agree.
std::vector<Step> drag(int x0, int y0, int x1, int y1) {
  return {button(true, x0, y0), motion((x0 + x1) / 2, (y0 + y1) / 2), motion(x1, y1),
          button(false, x1, y1)};
}

// The whole drag in the queue at once, as a quick flick or a busy desktop
// hands it over.
Step quick_drag(int x0, int y0, int x1, int y1) {
  return [=](host::WindowDisplay& d) {
    for (const Step& s : drag(x0, y0, x1, y1)) s(d);
  };
}

TEST(WindowRun, ClosingTheWindowAbandonsThePictureAndLeavesTheDestinationAlone) {
  TempDir dir;
  copy_sample(dir, "small");
  const std::vector<uint8_t> before = {'k', 'e', 'e', 'p'};
  testing_support::write_file(dir.file("PART.GIF"), before);
  // A rectangle is on the screen when the window is closed.
  std::vector<Step> steps = drag(10, 10, 200, 150);
  steps.push_back([](host::WindowDisplay& d) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(d.window());
    push(e);
  });
  int status = run_in_window(dir.path(), "small", steps);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing_support::read_file(dir.file("PART.GIF")), before);
}

// The window's picture with a rectangle on it is also the README's
// screenshot (docs/window.png is a copy of the one this writes).
TEST(WindowRun, ADragAndEndInTheWindowSaveTheFragmentAndTheWindowCloses) {
  TempDir dir;
  copy_sample(dir, "sample");
  std::vector<Step> steps = {quick_drag(280, 24, 479, 343)};
  steps.push_back([](host::WindowDisplay& d) {
    // The rectangle's outline is presented once the present interval is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(host::PRESENT_INTERVAL_MS + 4));
    d.poll();
    pc::Frame shown = window_pixels(d.window());
    pc::Frame frame = pc::machine().adapter->render();
    EXPECT_EQ(shown.pixels, frame.pixels) << "at scale 1 the window is the frame";
    EXPECT_TRUE(host::write_png(shown, WINDOW_SCREENSHOT));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_END;
    push(e);
  });
  std::unique_ptr<host::WindowDisplay> display;
  int status = run_in_window(dir.path(), "sample", steps, &display);
  EXPECT_EQ(status, 0);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->window(), nullptr) << "back in text, the window is gone";
  auto saved = testing_support::read_file(dir.file("PART.GIF"));
  ASSERT_GE(saved.size(), 10u);
  // The logical screen is the fragment: 200 x 320.
  EXPECT_EQ(saved[6] | saved[7] << 8, 200);
  EXPECT_EQ(saved[8] | saved[9] << 8, 320);
}

}  // namespace
