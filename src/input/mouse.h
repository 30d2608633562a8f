// The mouse driver calls used while cropping, and the key read.
#pragma once
#include <cstdint>

void mouse_show();
void mouse_hide();
// Position, and 1 while the left button is down.
int16_t mouse_read(int16_t* x, int16_t* y);
void mouse_read_position(int16_t* x, int16_t* y);
// The pointer's range 0..xmax by 0..ymax; on a Hercules card the BIOS mode
// byte reads 6 meanwhile, so the driver draws in Hercules graphics.
void mouse_set_range(int16_t xmax, int16_t ymax, int16_t type);
void mouse_restore_bios_mode();
void mouse_set_position(int16_t x, int16_t y);
// A character code, or a scan code times 256 for keys that come as 0 first.
uint16_t read_key();

extern uint8_t saved_bios_mode;

// The module's state as at program start.
void input_reset();
