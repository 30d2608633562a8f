// The image store: the decoded picture, one colour index a pixel, in one
// conventional-memory block or in EMS pages with a table of row starts.
#pragma once
#include <cstdint>

#include "pc/calls.h"

struct LineStartEntry {
  uint16_t page;    // logical EMS page that holds the row
  uint16_t offset;  // the row's first pixel within that page
};

struct ImageStore {
  int16_t ems_handle;       // -1 when the picture is not in EMS
  pc::FarPtr conventional;  // width x height bytes, or null
  pc::FarPtr line_starts;   // LineStartEntry per row for the EMS store, or null
  pc::FarPtr page_frame;    // physical page 0 of the EMS frame
  uint16_t lines_stored;    // lines stored since the image started
  int16_t colour_count;     // entries of the last colour table delivered
  uint8_t palette[768];     // that table, red, green, blue per entry
  int16_t background;       // the screen's background index
  pc::FarPtr dither;        // the one-bit DitherBuffer
  uint16_t width;  // the stored picture's, which a later image's descriptor does not change
};

extern ImageStore image_store;

// The module's state as at program start: no picture, the EMS page count unknown.
void store_reset();

// The reader's handlers.
void store_begin_image(int16_t background);
void store_set_palette(int16_t count, const uint8_t* colours);
void store_put_line();
[[noreturn]] void fatal_read_error(const char* message);

// The first pixel of a stored row; null when its EMS page cannot be mapped.
// In EMS the address holds only until the next store_get_line or store_put_line.
pc::FarPtr store_get_line(uint16_t row);

// Bytes in one DitherBuffer row: the width divided by 8, rounded up.
uint16_t dither_row_bytes(uint16_t width);
// The address n bytes on, normalised so the offset is below 31.
pc::FarPtr far_add(pc::FarPtr address, int32_t n);
