// Handlers that record what the reader reports, and a machine with a drive C:
// to read from.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gifread/gifread.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace gif_test {

// One image as the handlers saw it.
struct ImageSeen {
  uint16_t left = 0, top = 0, width = 0, height = 0, interlaced = 0;
  int16_t colour_count = 0;  // the last palette announced before the image started
  std::vector<uint8_t> palette;
  std::map<uint16_t, std::vector<uint8_t>> rows;  // the last line reported for each row
  std::vector<uint16_t> row_order;
  bool done = false;
  GifGraphicControl control{};  // what the extension handler said before the image started
};

struct Recording {
  std::vector<std::string> events;  // "P16", "S0", "L3", "E<message>", "D"
  std::vector<ImageSeen> images;
  int16_t colour_count = 0;
  std::vector<uint8_t> palette;
  bool palette_pointer_ok = true;  // every palette handler got gif_image.palette
  GifGraphicControl control{};     // from the extension handler, until an image starts
  std::string joined() const;
};

extern Recording recording;

// Registers the recording handlers; the error handler records and returns.
void register_recorder();
// The error handler throws this instead, as the program's would end the run.
struct ReadAborted {};
void register_throwing_error_handler();

// A fresh machine whose drive C: is a temporary folder.
class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest();
  void SetUp() override { register_recorder(); }
  // Writes the bytes as C:\T.GIF and reads it.
  int16_t read(const std::vector<uint8_t>& bytes);
  testing_support::TempDir dir;
  testing_support::TestMachine tm;
};

}  // namespace gif_test
