// After the program's own "Error code N unpacking X" or "Error N creating X",
// one plain line of the host's: which host file that was, and why.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos.h"

namespace host {

// Watches the console's text for the program's refusal of a file.
class RefusalWatch {
 public:
  void seen(std::string_view console_text);
  // The line to add after a run that ended with `status` and refused
  // `source` (status 4) or could not create `dest` (status 5), or saved
  // nothing (status 5 after End; status 0 for a file with no image; status 1
  // for an image of no pixels): DOS
  // names, as the program built them. Empty when there is nothing to add.
  std::string explain(int status, const pc::Dos& dos, const std::string& source,
                      const std::string& dest) const;

 private:
  std::string tail_;  // the end of the console's text, where a message may begin
  bool unpacking_ = false;
  bool creating_ = false;
  bool shown_ = false;     // a picture was dithered to be shown
  bool aborting_ = false;  // a picture was left unsaved
  bool other_not_saved_ = false;
  bool no_dither_buffer_ = false;  // what an image of no pixels gets too
};

// "snipora: PATH: reason" for a source file the reader would not open or
// take, and for a destination that could not be written.
std::string explain_source(const pc::Dos& dos, const std::string& dos_name);
std::string explain_destination(const pc::Dos& dos, const std::string& dos_name);

// What a file's first bytes say it is ("a PNG picture"), or null.
const char* picture_kind(const uint8_t* bytes, size_t n);

}  // namespace host
