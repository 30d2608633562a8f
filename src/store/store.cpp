#include "store/store.h"

#include <cstring>

#include "control/every_image.h"
#include "control/startup.h"
#include "control/status.h"
#include "display/dither.h"
#include "gifread/gifread.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "store/ems.h"

ImageStore image_store = {-1, {}, {}, {}, 0, 0, {}, 0, {}, 0};

void store_reset() {
  image_store = ImageStore{-1, {}, {}, {}, 0, 0, {}, 0, {}, 0};
  ems_forget_total_pages();
}

namespace {

constexpr uint32_t RESERVE_BYTES = 4096;  // stay free for the rest of the program
constexpr uint32_t EMS_PAGE_BYTES = 16384;
constexpr uint32_t EMS_ROWS_MAX = 16383;  // the line-start table's size is 16-bit
constexpr int16_t PHYSICAL_PAGE = 0;

[[noreturn]] void fail(const char* message, uint16_t what, uint32_t bytes) {
  platform::record(pc::recorded::MEMORY_REFUSED,
                   {what, static_cast<uint16_t>(bytes), static_cast<uint16_t>(bytes >> 16)});
  status_print("\r%s", message);
  platform::program_exit(platform::EXIT_FATAL);
}

pc::FarPtr line_start_address(uint16_t row) {
  return far_add(image_store.line_starts, int32_t(row) * int32_t(sizeof(LineStartEntry)));
}

LineStartEntry line_start(uint16_t row) {
  pc::FarPtr p = line_start_address(row);
  return {pc::peekw(p), pc::peekw(far_add(p, 2))};
}

// The row's bytes in the page frame, after mapping its page; null when the
// page cannot be mapped.
pc::FarPtr ems_row(uint16_t row) {
  LineStartEntry e = line_start(row);
  if (!ems_map_page(static_cast<uint16_t>(image_store.ems_handle), PHYSICAL_PAGE, e.page))
    return {};
  return pc::FarPtr{image_store.page_frame.seg,
                    static_cast<uint16_t>(image_store.page_frame.off + e.offset)};
}

// Rows one after another within a page; a row whose end would reach the
// page's last byte moves to the next page. Returns the pages needed.
uint16_t lay_out_rows(uint16_t width, uint16_t height) {
  uint32_t page = 0, offset = 0;
  for (uint32_t y = 0; y < height; ++y) {
    if (y > 0) offset += width;
    if (offset + width >= EMS_PAGE_BYTES) {
      ++page;
      offset = 0;
    }
    pc::FarPtr p = line_start_address(static_cast<uint16_t>(y));
    pc::pokew(p, static_cast<uint16_t>(page));
    pc::pokew(far_add(p, 2), static_cast<uint16_t>(offset));
  }
  return static_cast<uint16_t>(page + 1);
}

// False when no usable manager answers, so the picture goes to conventional memory.
bool set_up_ems(uint16_t width, uint16_t height) {
  image_store.page_frame = ems_page_frame();
  if (image_store.page_frame.is_null()) return false;
  constexpr const char* NO_TABLE = "Error allocating memory for EMS linestart table";
  uint32_t table_bytes = uint32_t(height) * sizeof(LineStartEntry);
  if (height > EMS_ROWS_MAX) fail(NO_TABLE, pc::memfor::EMS_TABLE, table_bytes);
  image_store.line_starts = platform::near_alloc(static_cast<uint16_t>(table_bytes));
  if (image_store.line_starts.is_null()) fail(NO_TABLE, pc::memfor::EMS_TABLE, table_bytes);
  uint16_t pages = lay_out_rows(width, height);
  uint16_t handle = ems_allocate(static_cast<int16_t>(pages));
  if (handle == 0) {
    platform::near_free(image_store.line_starts);
    image_store.line_starts = {};
    image_store.ems_handle = -1;
    platform::record(pc::recorded::MEMORY_REFUSED, {pc::memfor::EMS_PAGES, pages, 0});
    // Printed without clearing the line first, unlike the other messages.
    platform::con_printf("\rError allocating EMS memory");
    platform::program_exit(platform::EXIT_FATAL);
  }
  image_store.ems_handle = static_cast<int16_t>(handle);
  return true;
}

}  // namespace

void store_begin_image(int16_t background) {
  image_store.background = background;
  image_store.ems_handle = -1;
  image_store.line_starts = {};
  image_store.conventional = {};
  image_store.lines_stored = 0;

  uint16_t width = gif_image.width, height = gif_image.height;
  platform::record(pc::recorded::IMAGE_BEGUN, {width, height});
  image_store.width = width;
  // An image cut with the first one's rectangle is never shown: it needs no
  // DitherBuffer, and its conventional memory goes to the picture.
  bool shown = !every_image_writing();
  uint32_t dither_bytes = uint32_t(dither_row_bytes(width)) * height;
  if (dither_bytes == 0)
    fail("Error allocating memory for dithering buffer", pc::memfor::DITHER_BUFFER, 0);
  image_store.dither = shown ? platform::far_alloc(dither_bytes) : pc::FarPtr{};
  if (shown && image_store.dither.is_null())
    fail("Error allocating memory for dithering buffer", pc::memfor::DITHER_BUFFER, dither_bytes);

  uint32_t size = uint32_t(width) * height;
  uint32_t free_bytes = platform::far_core_left();
  // A manager whose status is bad, or that gives no page frame, leaves the
  // picture to conventional memory.
  bool in_ems = free_bytes < size + RESERVE_BYTES && ems_present() && ems_status_ok() &&
                set_up_ems(width, height);
  if (!in_ems) {
    image_store.conventional = platform::far_alloc(size);
    if (image_store.conventional.is_null())
      fail("Error allocating memory for GIF file", pc::memfor::PICTURE, size);
  }

  // While every image is cut the status line's bar is over the file.
  if (!shown) return;
  status_print("\rReading %s", source_name);
  progress_begin();
  build_grey_map();
}

void store_set_palette(int16_t count, const uint8_t* colours) {
  image_store.colour_count = count;
  std::memcpy(image_store.palette, colours, size_t(count) * 3);
}

void store_put_line() {
  uint16_t width = gif_image.width;
  if (image_store.ems_handle != -1) {
    pc::FarPtr row = ems_row(gif_image.row);
    if (!row.is_null()) pc::write_block(row, gif_image.line, width);
  } else {
    pc::write_block(far_add(image_store.conventional, int32_t(uint32_t(gif_image.row) * width)),
                    gif_image.line, width);
  }
  if (!every_image_writing()) progress_step(image_store.lines_stored, gif_image.height);
  ++image_store.lines_stored;
}

pc::FarPtr store_get_line(uint16_t row) {
  if (image_store.ems_handle != -1) return ems_row(row);
  return far_add(image_store.conventional, int32_t(uint32_t(row) * image_store.width));
}

void fatal_read_error(const char* message) {
  status_print("\rFatal error - %s", message);
  if (image_store.ems_handle != -1) {
    ems_release(static_cast<uint16_t>(image_store.ems_handle));
    image_store.ems_handle = -1;
  }
  platform::program_exit(platform::EXIT_FATAL);
}

uint16_t dither_row_bytes(uint16_t width) {
  return static_cast<uint16_t>((uint32_t(width) + 7) / 8);
}

pc::FarPtr far_add(pc::FarPtr address, int32_t n) {
  auto count = static_cast<uint32_t>(n);
  return pc::FarPtr{static_cast<uint16_t>(address.seg + address.off / 16 + (count / 16)),
                    static_cast<uint16_t>(address.off % 16 + count % 16)};
}
