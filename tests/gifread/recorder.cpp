/*
 * Turns the reader's callbacks into one global Recording that tests compare. Palettes, starts,
 * lines, errors and finished images each add an event string. A start also opens an ImageSeen,
 * filled from gif_image and from the palette and control heard so far, and later lines and the
 * done mark go to the newest image. register_recorder empties the recording, so it comes before a
 * read that should start afresh.
 */
#include "gifread/recorder.h"

namespace gif_test {

Recording recording;

namespace {

pc::Config drive_config(const std::string& path) {
  pc::Config c = testing_support::test_config();
  c.drive_c = path;
  return c;
}

// Appended, not prefixed: GCC 12 warns falsely (-Wrestrict) on "P" + string.
std::string event(char kind, long value) {
  std::string e(1, kind);
  e += std::to_string(value);
  return e;
}

void on_palette(int16_t count, const uint8_t* palette) {
  recording.events.push_back(event('P', count));
  if (palette != gif_image.palette) recording.palette_pointer_ok = false;
  recording.colour_count = count;
  recording.palette.assign(palette, palette + 3 * count);
}

void on_start(int16_t background) {
  recording.events.push_back(event('S', background));
  ImageSeen image;
  image.left = gif_image.left;
  image.top = gif_image.top;
  image.width = gif_image.width;
  image.height = gif_image.height;
  image.interlaced = gif_image.interlaced;
  image.colour_count = recording.colour_count;
  image.palette = recording.palette;
  image.control = recording.control;
  // Cleared once handed over, so the next image has none unless the handler hears another.
  recording.control = {};
  recording.images.push_back(image);
}

void on_line() {
  recording.events.push_back(event('L', gif_image.row));
  if (recording.images.empty()) return;
  ImageSeen& image = recording.images.back();
  // A second line for the same row replaces the first here, while row_order keeps both.
  image.rows[gif_image.row].assign(gif_image.line, gif_image.line + gif_image.width);
  image.row_order.push_back(gif_image.row);
}

// Adds no event, so a control never changes the joined event text.
void on_graphic_control(const GifGraphicControl* control) {
  recording.control = *control;
}

void on_error(const char* message) {
  recording.events.push_back(std::string("E") + message);
}

void on_error_throw(const char* message) {
  on_error(message);
  throw ReadAborted{};
}

void on_done() {
  recording.events.push_back("D");
  if (!recording.images.empty()) recording.images.back().done = true;
}

}  // namespace

std::string Recording::joined() const {
  std::string out;
  for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
  return out;
}

void register_recorder() {
  recording = Recording{};
  gif_set_palette_handler(on_palette);
  gif_set_image_start_handler(on_start);
  gif_set_line_handler(on_line);
  gif_set_error_handler(on_error);
  gif_set_image_done_handler(on_done);
  gif_set_graphic_control_handler(on_graphic_control);
}

// Call it after register_recorder, which would put the returning handler back.
void register_throwing_error_handler() {
  gif_set_error_handler(on_error_throw);
}

// `dir` is declared before `tm`, so the folder exists when the machine is built on its path.
ReaderTest::ReaderTest() : tm(drive_config(dir.path())) {}

int16_t ReaderTest::read(const std::vector<uint8_t>& bytes) {
  testing_support::write_file(dir.file("T.GIF"), bytes);
  return gif_read("T.GIF");
}

}  // namespace gif_test
