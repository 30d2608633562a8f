// A fresh virtual PC for a test, with the console and standard output caught,
// and the program's modules as at its start.
#pragma once
#include <string>

#include "pc/machine.h"

namespace testing_support {

struct TestMachine {
  // Boots a machine from `config`: real time unless the config asks for
  // machine time (test_config() does).
  explicit TestMachine(pc::Config config = {});
  ~TestMachine();
  pc::Machine& m;
  std::string console;  // what reached the text screen, as UTF-8 with controls
  std::string output;   // what reached DOS standard output
};

// A config whose console and standard output the TestMachine fills, on
// machine time.
pc::Config test_config();
// The same with drive C: standing for the host folder `drive_c`.
pc::Config test_config(const std::string& drive_c);
// The same with the given video adapter.
pc::Config test_config(pc::AdapterKind adapter);
// BIOS set mode (int 10h AH=00h).
void set_video_mode(uint8_t mode);

}  // namespace testing_support
