#include "control/save.h"

#include "control/crop.h"
#include "control/every_image.h"
#include "control/startup.h"
#include "control/status.h"
#include "gifread/gifread.h"
#include "gifwrite/gifwrite.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "store/ems.h"
#include "store/store.h"

namespace {

bool saving = false;                 // the destination is being written
bool row_missing = false;            // a fragment row could not be fetched
uint8_t fragment_row[GIF_LINE_MAX];  // the row being saved
GifGraphicControl image_control;     // the reader's, for the image being cropped

int16_t bits_for(int16_t colour_count) {
  for (int16_t bits = 1; bits < 8; ++bits)
    if (colour_count == (1 << bits)) return bits;
  return 8;  // 256 colours, or no colour table at all
}

GifWriteRequest make_request() {
  const CropRect& r = crop_rect;
  GifWriteRequest q{};
  q.logical_width = static_cast<uint16_t>(r.width);
  q.logical_height = static_cast<uint16_t>(r.height);
  // The image fills its own screen: a position outside it would make
  // viewers grow the canvas. "Saving fragment" tells where it was cut.
  q.image_left = 0;
  q.image_top = 0;
  q.image_width = static_cast<uint16_t>(r.width);
  q.image_height = static_cast<uint16_t>(r.height);
  q.background = static_cast<uint16_t>(image_store.background);
  q.bits_per_pixel = bits_for(image_store.colour_count);
  q.pixel_count = uint32_t(r.width) * uint32_t(r.height);
  q.palette = image_store.palette;
  q.reserved = 0;
  q.file_name = dest_name;
  // Transparency is kept, as the indices are; delay and disposal belong to
  // an animation, which a fragment is not.
  q.transparent = image_control.transparent;
  q.transparent_index = image_control.transparent_index;
  return q;
}

// Tells the record what was asked for; false when it cannot be saved.
bool record_asked(const CropRect& r) {
  auto word = [](int32_t v) { return static_cast<uint16_t>(v); };  // -1: FFFFh
  platform::record(pc::recorded::SAVE_ASKED, {word(r.x0), word(r.y0), word(r.x1), word(r.y1)});
  if (r.x0 == -1 || r.y0 == -1 || r.x1 == -1 || r.y1 == -1) {
    platform::record(pc::recorded::SAVE_OUTSIDE);
    return false;
  }
  if (r.width < FRAGMENT_MIN || r.height < FRAGMENT_MIN) {
    platform::record(pc::recorded::SAVE_TOO_SMALL, {word(r.width), word(r.height)});
    return false;
  }
  return true;
}

}  // namespace

bool writer_created_file(int16_t result) {
  return result == GIF_WRITE_HEADER || result == GIF_WRITE_DATA || result == GIF_WRITE_CLOSE;
}

void crop_finish(bool save_requested) {
  const CropRect& r = crop_rect;
  if (!save_requested) {
    status_print("\rAborting %s", dest_name);
  } else if (!record_asked(r)) {
    status_print("\rInvalid destination fragment - aborting");
    run_status = platform::EXIT_NOT_SAVED;
  } else if (every_image) {
    every_image_hold();  // its store stays for the file's later images to decide
    return;
  } else {
    crop_save_still();
    return;
  }
  crop_release();
  platform::ctrl_break_hook(break_abort_handler);
  // One rectangle was to cut every image: without it there is nothing more to do.
  if (every_image) platform::program_exit(run_status);
}

void crop_save_still() {
  const CropRect& r = crop_rect;
  status_print("\rSaving fragment (%d,%d)-(%d,%d) to %s", r.x0, r.y0, r.x1, r.y1, dest_name);
  progress_begin();
  crop_rect.walk_column = 0;
  crop_rect.walk_row = 0;
  GifWriteRequest request = make_request();
  gif_set_row_source(crop_row_source);
  saving = true;
  row_missing = false;
  int16_t result = gif_write(&request);
  saving = false;
  // A fragment cut short by a row that could not be read is no fragment.
  if (result == GIF_WRITE_OK && row_missing) result = GIF_WRITE_DATA;
  platform::record(pc::recorded::SAVE_RESULT, {static_cast<uint16_t>(result)});
  if (result != GIF_WRITE_OK) {
    status_print("\rError %d creating %s", result, dest_name);
    if (writer_created_file(result)) platform::dos_delete(dest_name);
    run_status = platform::EXIT_NOT_SAVED;
  } else {
    // Saved: a Ctrl-Break from the close on comes too late to undo it.
    platform::ctrl_break_hook(break_ignore_handler);
  }
  // Its DOS calls take a Ctrl-Break that came during the close; after them
  // the rest of the file may be aborted again.
  crop_release();
  platform::ctrl_break_hook(break_abort_handler);
}

void crop_take_graphic_control(const GifGraphicControl* control) {
  image_control = *control;
  if (every_image) every_image_next(control);
}

void crop_release() {
  platform::far_free(image_store.dither);
  image_store.dither = {};
  if (!image_store.conventional.is_null()) platform::far_free(image_store.conventional);
  image_store.conventional = {};
  if (!image_store.line_starts.is_null()) platform::near_free(image_store.line_starts);
  image_store.line_starts = {};
  if (image_store.ems_handle != -1) ems_release(static_cast<uint16_t>(image_store.ems_handle));
  image_store.ems_handle = -1;
}

// Each fragment row is fetched with one mapping and one block copy into a
// buffer of the program's own, and handed to the writer whole. The progress
// bar steps for a row when the writer asks for the next: its pixels are
// encoded by then.
uint16_t crop_row_source(const uint8_t** pixels) {
  CropRect& r = crop_rect;
  if (r.walk_row > 0)
    progress_step(static_cast<uint16_t>(r.walk_row - 1), static_cast<uint16_t>(r.height));
  if (r.walk_row >= r.height) return 0;
  pc::FarPtr row = store_get_line(static_cast<uint16_t>(r.y0 + r.walk_row));
  if (row.is_null()) {
    row_missing = true;
    return 0;
  }
  pc::read_block(far_add(row, r.x0), fragment_row, static_cast<size_t>(r.width));
  ++r.walk_row;
  *pixels = fragment_row;
  return static_cast<uint16_t>(r.width);
}

void save_reset() {
  saving = false;
  row_missing = false;
  image_control = {};
}

void crop_abandon_partial_file() {
  if (saving) platform::dos_delete(dest_name);
  every_image_abandon();
}
