// `snipora --crop X,Y+WxH SOURCE DEST [switches]`, or `--crop X0,Y0-X1,Y1`
// with inclusive corners: the rectangle selected and saved with nobody at
// the PC, as a person would, in machine time.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/select_drive.h"
#include "pc/frontend.h"

namespace host {

enum class CropValue { ok, malformed, too_small };
// The rectangle a --crop value names; a message unless ok.
CropValue parse_crop(std::string_view text, PictureRect* out, std::string* error);

// Takes `--crop VALUE` (or `--crop=VALUE`) from the front of the command
// line, so the names and switches follow as without it. A status when the
// run must end at once, its line printed: 2 for a malformed value, 5 for a
// rectangle under 8 x 8.
std::optional<int> take_crop_option(int* argc, char** argv, std::optional<PictureRect>* out);

// Selects the rectangle on the first picture and presses End; further
// pictures of the file are left with Esc.
class CropRun : public pc::Frontend {
 public:
  explicit CropRun(PictureRect r) : rect_(r), drive_(r) {}
  void display_changed() override;
  void poll() override;
  // The run's status from the program's: a rectangle that could not be
  // selected prints its line and makes it 5 (8 when the program stopped
  // answering).
  int finish(int status) const;

 private:
  PictureRect rect_;
  SelectDrive drive_;
  int pictures_ = 0;  // graphics screens entered
  int answered_ = 0;  // pictures given their End or Esc
  std::string refusal_;
  int refusal_status_ = 0;
};

}  // namespace host
