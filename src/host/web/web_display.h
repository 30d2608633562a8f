// The web page's front end: the adapter's frame on the page's canvas, the
// canvas's pointer and the page's keys to the machine's mouse and keyboard.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "host/select_drive.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"

namespace host {

class WebDisplay : public pc::Frontend {
 public:
  // `fragment_path`: where the program saves its fragments on drive C:.
  explicit WebDisplay(std::string fragment_path) : fragment_path_(std::move(fragment_path)) {}

  void display_changed() override;
  void poll() override;
  void tick() override;
  void view_reported(const pc::ViewReport& r) override;

  // From the page: the pointer in frame pixels with the buttons held, keys
  // (with Shift held or not), and the end of the run (another file was chosen).
  void pointer(int x, int y, uint16_t buttons);
  void key(pc::KeyCode k, bool shift) { events_.push_back({Event::KEY, 0, 0, 0, k, shift}); }
  void stop() { stopping_ = true; }
  // Selects `r` as a person would, then saves it with End (the page's Crop).
  void crop(const PictureRect& r) { selecting_.emplace(r); }
  // A fragment the program saved goes to the page and leaves drive C:, so
  // the next one is told from it.
  void hand_over_fragment();

 private:
  struct Event {
    enum Kind { POINTER, KEY } kind;
    int x, y;
    uint16_t buttons;
    pc::KeyCode key;
    bool shift;
  };
  // What an event did to the pointer.
  enum class Effect { none, moved, button };
  Effect deliver(const Event& e);
  void present_if_changed();
  void drive_selection();

  std::string fragment_path_;
  std::deque<Event> events_;
  uint16_t buttons_ = 0;  // as last delivered
  int queued_x_ = -1, queued_y_ = -1;
  uint16_t queued_buttons_ = 0;  // as last queued
  int held_polls_ = 0;           // polls left before the next event
  bool graphics_ = false;
  bool stopping_ = false;
  std::optional<SelectDrive> selecting_;
  uint64_t presented_generation_ = 0;
  double presented_ms_ = 0;
  double yielded_ms_ = 0;
};

}  // namespace host
