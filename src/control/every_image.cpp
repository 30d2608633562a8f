#include "control/every_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/crop.h"
#include "control/save.h"
#include "control/startup.h"
#include "control/status.h"
#include "gifwrite/gifwrite.h"
#include "platform/files.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "store/store.h"

bool every_image = false;

namespace {

enum class Stage : uint8_t { off, held, writing };

// An image as the file has it, what its frame is made of.
struct Image {
  uint16_t left, top, width, height, interlaced;
  uint16_t table_bits;  // its own table; 0: none
  uint16_t code_size;
  uint8_t table[768];
  GifGraphicControl control;
};

Stage stage = Stage::off;
// The rectangle on the logical screen: on the first image, moved by its place.
int32_t cut_left, cut_top, cut_width, cut_height;
Image held;                 // the first image, from its End until the next begins
GifGraphicControl control;  // the image being read
bool loop_seen;             // a looping extension came before the file was begun
uint8_t loop_identifier[GIF_APPLICATION_ID_SIZE];
uint16_t loop_count;

// The part of the image being written: its first column and row in the
// image, and which of its rows goes next.
int32_t part_x, part_y, part_width, part_height, part_next;
bool part_interlaced;
bool row_missing;
uint8_t part_row[GIF_LINE_MAX];

// The filler's one transparent pixel, and its table when the file has no
// global one.
constexpr uint8_t FILLER_TABLE[6] = {};
constexpr uint8_t FILLER_PIXEL[1] = {0};
constexpr uint16_t DISPOSAL_NONE = 1;  // leave the frame in place

Image current_image() {
  Image im{};
  im.left = gif_image.left;
  im.top = gif_image.top;
  im.width = gif_image.width;
  im.height = gif_image.height;
  im.interlaced = gif_image.interlaced;
  im.table_bits = gif_image.local_bits;
  im.code_size = gif_image.code_size;
  if (im.table_bits) std::memcpy(im.table, gif_image.palette, sizeof im.table);
  im.control = control;
  return im;
}

uint16_t part_source(const uint8_t** pixels) {
  if (part_next >= part_height) return 0;
  int32_t row = part_y + (part_interlaced ? gif_interlaced_row(part_next, part_height) : part_next);
  pc::FarPtr line = store_get_line(static_cast<uint16_t>(row));
  if (line.is_null()) {
    row_missing = true;
    return 0;
  }
  pc::read_block(far_add(line, part_x), part_row, static_cast<size_t>(part_width));
  ++part_next;
  *pixels = part_row;
  return static_cast<uint16_t>(part_width);
}

uint16_t filler_source(const uint8_t** pixels) {
  if (part_next++ > 0) return 0;
  *pixels = FILLER_PIXEL;
  return 1;
}

// Gives up the file: nothing of it stays, the earlier destination does.
void drop_file() {
  if (stage != Stage::writing) return;
  stage = Stage::off;
  gif_frames_abandon();
  platform::dos_delete(dest_name);
}

// The writer's answer, for the host to explain a failure by.
void record_result(int16_t result) {
  platform::record(pc::recorded::SAVE_RESULT, {static_cast<uint16_t>(result)});
}

[[noreturn]] void write_failed(int16_t result) {
  record_result(result);
  drop_file();
  status_print("\rError %d creating %s", result, dest_name);
  crop_release();
  platform::program_exit(platform::EXIT_NOT_SAVED);
}

void with_control(GifFrameRequest& q, const GifGraphicControl& c) {
  q.control = c.present;
  q.disposal = c.disposal;
  q.user_input = c.user_input;
  q.transparent = c.transparent;
  q.delay = c.delay;
  q.transparent_index = c.transparent_index;
}

// An image with nothing inside the rectangle still takes its time. A frame
// of one transparent pixel, left in place, changes nothing and shows for
// the image's own delay: every viewer then waits as long as for the
// source's image (browsers stretch short delays frame by frame, so adding
// the delay to the frame before would not), and the frame before is
// disposed of before it, as in the source.
GifFrameRequest filler(const GifGraphicControl& c) {
  GifFrameRequest q{};
  q.width = q.height = 1;
  if (gif_image.global_bits == 0) {
    q.table_bits = 1;
    q.table = FILLER_TABLE;
  }
  q.code_size = 2;
  q.control = 1;
  q.disposal = DISPOSAL_NONE;
  q.user_input = c.user_input;
  q.transparent = 1;
  q.delay = c.delay;
  q.transparent_index = 0;
  part_next = 0;
  gif_set_row_source(filler_source);
  return q;
}

// The image's part inside the rectangle, at its place on the new screen,
// with its own table, interlacing, code size and extension.
void write_image(const Image& im) {
  int32_t x0 = std::max<int32_t>(im.left, cut_left);
  int32_t y0 = std::max<int32_t>(im.top, cut_top);
  int32_t x1 = std::min<int32_t>(int32_t(im.left) + im.width, cut_left + cut_width);
  int32_t y1 = std::min<int32_t>(int32_t(im.top) + im.height, cut_top + cut_height);
  GifFrameRequest q{};
  if (x0 >= x1 || y0 >= y1) {
    q = filler(im.control);
  } else {
    q.left = static_cast<uint16_t>(x0 - cut_left);
    q.top = static_cast<uint16_t>(y0 - cut_top);
    q.width = static_cast<uint16_t>(x1 - x0);
    q.height = static_cast<uint16_t>(y1 - y0);
    q.interlaced = im.interlaced;
    q.table_bits = static_cast<int16_t>(im.table_bits);
    q.table = im.table;
    q.code_size = static_cast<int16_t>(im.code_size);
    with_control(q, im.control);
    part_x = x0 - im.left;
    part_y = y0 - im.top;
    part_width = q.width;
    part_height = q.height;
    part_interlaced = im.interlaced != 0;
    part_next = 0;
    gif_set_row_source(part_source);
  }
  row_missing = false;
  int16_t result = gif_frames_add(&q);
  if (result == GIF_WRITE_OK && row_missing) result = GIF_WRITE_DATA;
  if (result != GIF_WRITE_OK) write_failed(result);
}

void begin_file() {
  const CropRect& r = crop_rect;
  status_print("\rSaving fragment (%d,%d)-(%d,%d) of every image to %s", r.x0, r.y0, r.x1, r.y1,
               dest_name);
  progress_begin();
  progress_last = 0;
  GifScreenRequest s{};
  s.width = static_cast<uint16_t>(cut_width);
  s.height = static_cast<uint16_t>(cut_height);
  s.background = gif_image.background;
  s.table_bits = static_cast<int16_t>(gif_image.global_bits);
  s.table = gif_global_table();
  s.file_name = dest_name;
  int16_t result = gif_frames_begin(&s);
  if (result != GIF_WRITE_OK) {
    // The file is closed already; one the writer made goes.
    if (writer_created_file(result)) platform::dos_delete(dest_name);
    write_failed(result);
  }
  stage = Stage::writing;
  if (loop_seen && (result = gif_frames_loop(loop_identifier, loop_count)) != GIF_WRITE_OK)
    write_failed(result);
}

constexpr int16_t BAR_CELLS = 20;

// The bar over the source file: a cell for each twentieth of it read.
void fill_bar_to(int16_t cells) {
  while (progress_last < cells && progress_last < BAR_CELLS)
    progress_step(static_cast<uint16_t>(progress_last + 1), BAR_CELLS);
}

void step_progress() {
  uint32_t done = 0, total = 0;
  if (gif_read_progress(&done, &total))
    fill_bar_to(static_cast<int16_t>(uint64_t(done) * BAR_CELLS / total));
}

}  // namespace

void every_image_hold() {
  const CropRect& r = crop_rect;
  cut_left = gif_image.left + r.x0;
  cut_top = gif_image.top + r.y0;
  cut_width = r.width;
  cut_height = r.height;
  held = current_image();
  stage = Stage::held;
  status_print("\rCutting (%d,%d)-(%d,%d) of every image of %s", r.x0, r.y0, r.x1, r.y1,
               source_name);
}

void every_image_next(const GifGraphicControl* next) {
  control = *next;
  if (stage != Stage::held) return;
  // The first image's store is still in use; the next one's comes after.
  begin_file();
  write_image(held);
  crop_release();
  step_progress();
}

bool every_image_writing() {
  return stage == Stage::writing;
}

void every_image_add() {
  write_image(current_image());
  crop_release();
  step_progress();
}

void every_image_take_loop(const uint8_t* identifier, uint16_t count) {
  if (stage == Stage::writing) {
    int16_t result = gif_frames_loop(identifier, count);
    if (result != GIF_WRITE_OK) write_failed(result);
    return;
  }
  loop_seen = true;
  std::memcpy(loop_identifier, identifier, sizeof loop_identifier);
  loop_count = count;
}

void every_image_finish(int16_t result) {
  if (stage == Stage::held) {
    stage = Stage::off;
    crop_save_still();
    return;
  }
  if (stage != Stage::writing) return;
  if (result != GIF_READ_OK) {
    drop_file();  // the caller says what was wrong with the source
    run_status = platform::EXIT_NOT_SAVED;
    return;
  }
  stage = Stage::off;
  int16_t written = gif_frames_end();
  record_result(written);
  if (written != GIF_WRITE_OK) {
    platform::dos_delete(dest_name);
    status_print("\rError %d creating %s", written, dest_name);
    run_status = platform::EXIT_NOT_SAVED;
    return;
  }
  fill_bar_to(BAR_CELLS);
}

void every_image_read_error(const char* message) {
  drop_file();
  char text[160];
  std::snprintf(text, sizeof text, "%s in image %lu", message,
                static_cast<unsigned long>(gif_image.number));
  fatal_read_error(text);
}

void every_image_abandon() {
  drop_file();
}

void every_image_reset() {
  every_image = false;
  stage = Stage::off;
  cut_left = cut_top = cut_width = cut_height = 0;
  held = {};
  control = {};
  loop_seen = false;
  loop_count = 0;
  part_x = part_y = part_width = part_height = part_next = 0;
  row_missing = false;
}
