// The four adapters and their two-colour graphics modes: which one is
// installed, entering and leaving graphics, and where every screen row lies.
#pragma once
#include <array>
#include <cstdint>

#include "display/display_type.h"
#include "pc/calls.h"

constexpr int SCREEN_ROWS_MAX = 480;
using ScreenRowTable = std::array<pc::FarPtr, SCREEN_ROWS_MAX>;

extern int16_t screen_width;
extern int16_t screen_height;
extern uint16_t screen_row_bytes;
extern uint16_t video_segment;
// Entry y: the leftmost byte of screen row y; 0 .. screen_height - 1 valid.
extern ScreenRowTable screen_row_table;

constexpr int CRTC_TABLE_SIZE = 12;  // 6845 registers R0 to R11
extern const uint8_t hercules_graphics_crtc[CRTC_TABLE_SIZE];
extern const uint8_t hercules_text_crtc[CRTC_TABLE_SIZE];

extern const uint8_t video_probe_pattern[8];

int16_t display_detect();
int16_t display_probe_video_ram(uint16_t segment);
int16_t display_is_hercules();
uint32_t bios_tick_count();

int16_t display_enter_graphics(int16_t type);
void display_leave_graphics(int16_t type);
void display_park_cursor();
void display_build_row_table(int16_t type);
// Programs the card with interrupts disabled: display off, R0-R11 from the
// table, `count` words of `fill` from B000:0000, then mode_control + enable.
void hercules_set_crtc(const uint8_t* table, uint8_t mode_control, uint16_t fill, uint16_t count);
