// The program's contact with expanded memory: a presence test and one
// wrapper for each LIM function it uses, on int 67h.
#pragma once
#include <cstdint>

#include "pc/calls.h"

int16_t ems_present();
int16_t ems_status_ok();
pc::FarPtr ems_page_frame();
int16_t ems_total_pages();
// The handle, or 0 when refused.
uint16_t ems_allocate(int16_t pages);
int16_t ems_map_page(uint16_t handle, int16_t physical, uint16_t logical);
int16_t ems_release(uint16_t handle);
// Empties the page-count cache, as at program start.
void ems_forget_total_pages();
