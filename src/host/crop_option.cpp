/*
 * Turns a leading --crop option into a rectangle with inclusive corners and answers the program's
 * pictures with key presses. The option is parsed and cut out of argv before the run; during it,
 * display_changed counts graphics screens and poll answers each count once, stepping the selection
 * until it ends. A refusal met on the way is kept as text and status, and finish reports it.
 */
#include "host/crop_option.h"

#include <cstdio>
#include <cstring>

#include "pc/machine.h"
#include "platform/runtime.h"

namespace host {

namespace {
constexpr int EXIT_COMMAND_LINE = 2;
constexpr int FRAGMENT_MIN = 8;
constexpr const char* FORMS = "X,Y+WxH or X0,Y0-X1,Y1 (inclusive corners)";

// Up to six digits: more names no picture's pixel.
bool number(std::string_view& s, int* v) {
  // Stops at a seventh digit, which is enough to refuse the number and keeps *v far from overflow.
  // On failure s is left unconsumed, though *v has changed.
  size_t n = 0;
  *v = 0;
  while (n < s.size() && n < 7 && s[n] >= '0' && s[n] <= '9') *v = *v * 10 + (s[n++] - '0');
  if (n == 0 || n > 6) return false;
  s.remove_prefix(n);
  return true;
}

bool take(std::string_view& s, char c) {
  if (s.empty() || (s[0] != c && !(c == 'x' && s[0] == 'X'))) return false;
  s.remove_prefix(1);
  return true;
}
}  // namespace

CropValue parse_crop(std::string_view text, PictureRect* out, std::string* error) {
  std::string_view s = text;
  int x = 0, y = 0, a = 0, b = 0;
  bool ok = number(s, &x) && take(s, ',') && number(s, &y);
  bool sized = ok && take(s, '+');
  bool corners = ok && !sized && take(s, '-');
  if (sized) ok = number(s, &a) && take(s, 'x') && number(s, &b) && s.empty();
  if (corners) ok = number(s, &a) && take(s, ',') && number(s, &b) && s.empty();
  if (!ok || !(sized || corners)) {
    *error = "--crop wants " + std::string(FORMS) + ", not '" + std::string(text) + "'";
    return CropValue::malformed;
  }
  if (corners && (a < x || b < y)) {
    *error = "--crop " + std::string(text) +
             ": the second corner must lie right of and below the first (" + FORMS + ")";
    return CropValue::malformed;
  }
  *out = sized ? PictureRect{x, y, x + a - 1, y + b - 1} : PictureRect{x, y, a, b};
  int w = sized ? a : a - x + 1, h = sized ? b : b - y + 1;
  if (w < FRAGMENT_MIN || h < FRAGMENT_MIN) {
    *error = "--crop " + std::string(text) + " is " + std::to_string(w) + " x " +
             std::to_string(h) + " pixels; a fragment is at least 8 x 8, nothing written";
    return CropValue::too_small;
  }
  return CropValue::ok;
}

// Looks at argv[1] only. An empty result means go on, with *out set if the option was there; a
// value is the exit status to stop with.
std::optional<int> take_crop_option(int* argc, char** argv, std::optional<PictureRect>* out) {
  if (*argc < 2) return std::nullopt;
  std::string_view first = argv[1];
  int taken;
  std::string_view value;
  if (first == "--crop") {
    if (*argc < 3) {
      std::fprintf(stderr, "snipora: --crop wants %s\n", FORMS);
      return EXIT_COMMAND_LINE;
    }
    taken = 2;
    value = argv[2];
  } else if (first.starts_with("--crop=")) {
    taken = 1;
    value = first.substr(std::strlen("--crop="));
  } else {
    return std::nullopt;
  }
  PictureRect r;
  std::string error;
  switch (parse_crop(value, &r, &error)) {
    case CropValue::malformed:
      std::fprintf(stderr, "snipora: %s\n", error.c_str());
      return EXIT_COMMAND_LINE;
    case CropValue::too_small:
      std::fprintf(stderr, "snipora: %s\n", error.c_str());
      return platform::EXIT_NOT_SAVED;
    case CropValue::ok:
      break;
  }
  // The bound also moves the null pointer at argv[argc]: with argc 4 and two taken, argv[3] and
  // argv[4] land at 1 and 2.
  for (int i = 1; i + taken <= *argc; ++i) argv[i] = argv[i + taken];
  *argc -= taken;
  *out = r;
  return std::nullopt;
}

void CropRun::display_changed() {
  pc::Machine& m = pc::machine();
  if (m.adapter && m.adapter->graphics()) ++pictures_;
}

void CropRun::poll() {
  pc::Machine& m = pc::machine();
  if (!m.adapter || !m.adapter->graphics() || answered_ == pictures_) return;
  // Only the first picture gets the selection; a later one is dismissed with ESC.
  if (pictures_ > 1 || !refusal_.empty()) {
    m.input.key(pc::keys::ESC);
    answered_ = pictures_;
    return;
  }
  switch (drive_.step(m)) {
    case SelectDrive::Step::busy:
      // answered_ stays behind, so the next poll takes another step on the same picture.
      return;
    case SelectDrive::Step::done:
      m.input.key(pc::keys::END);
      break;
    case SelectDrive::Step::outside:
      refusal_ = "--crop " + corners_text(rect_) + " is not wholly inside the picture, which is " +
                 drive_.picture_size() + "; nothing written";
      refusal_status_ = platform::EXIT_NOT_SAVED;
      m.input.key(pc::keys::ESC);
      break;
    case SelectDrive::Step::stuck:
      refusal_ = "--crop " + corners_text(rect_) + ": the program stopped answering the selection";
      refusal_status_ = pc::EXIT_MACHINE_SETUP;
      m.input.key(pc::keys::ESC);
      break;
  }
  answered_ = pictures_;
}

int CropRun::finish(int status) const {
  if (refusal_.empty()) return status;
  std::fprintf(stderr, "snipora: %s\n", refusal_.c_str());
  // A failure status from the run itself outranks the refusal's, whose message is printed either
  // way.
  return status == 0 ? refusal_status_ : status;
}

}  // namespace host
