/*
 * Boots the virtual PC for a test and routes its console and standard output into the living
 * TestMachine's strings. The callbacks reach it through one file-scope pointer, so only one
 * machine may exist at a time.
 */
#include "support/test_machine.h"

#include "control/startup.h"

namespace testing_support {

namespace {
TestMachine* active = nullptr;
}

pc::Config test_config() {
  pc::Config c;
  c.machine_time = true;
  return c;
}

pc::Config test_config(const std::string& drive_c) {
  pc::Config c = test_config();
  c.drive_c = drive_c;
  return c;
}

pc::Config test_config(pc::AdapterKind adapter) {
  pc::Config c = test_config();
  c.adapter = adapter;
  return c;
}

void set_video_mode(uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::int86(pc::INT_VIDEO, r);
}

static pc::Config wire(pc::Config c) {
  c.console = [](std::string_view s) {
    if (active) active->console.append(s);
  };
  c.standard_output = [](std::string_view s) {
    if (active) active->output.append(s);
  };
  return c;
}

TestMachine::TestMachine(pc::Config config) : m(pc::boot(wire(std::move(config)))) {
  // Set after boot, when the strings exist, and before program_reset, so anything printed from
  // here on is caught.
  active = this;
  program_reset();
}

TestMachine::~TestMachine() {
  pc::shutdown();
  active = nullptr;
}

}  // namespace testing_support
