// DOS file services (int 21h), through the run time's transfer buffer in
// conventional memory.
#pragma once
#include <cstdint>

namespace platform {

constexpr int16_t NO_HANDLE = -1;
constexpr int TRUENAME_SIZE = 128;

// Open for reading (3Dh, access mode 0); NO_HANDLE on failure.
int16_t dos_open(const char* name);
// Create or replace with ordinary attributes (3Ch); NO_HANDLE on failure.
int16_t dos_create(const char* name);
// Read up to n bytes (3Fh): the count delivered, 0 at the end, -1 on failure.
int32_t dos_read(int16_t handle, void* buffer, uint16_t n);
// Write n bytes (40h): the count stored (short when the disk is full), -1 on failure.
int32_t dos_write(int16_t handle, const void* data, uint16_t n);
// Moves the position (42h) to `offset` from the start (0), the position (1)
// or the end (2): the new position, or -1 (a pipe, a device).
int64_t dos_seek(int16_t handle, uint8_t origin, int32_t offset);
// Close (3Eh): 0, or -1 on failure.
int dos_close(int16_t handle);
// Delete (41h): 0, or -1 on failure.
int dos_delete(const char* name);
// Device information (4400h): the word, or -1 on failure.
int32_t dos_device_info(int16_t handle);
// The canonical name of a file (60h), the same for every name of one file.
bool dos_truename(const char* name, char out[TRUENAME_SIZE]);

}  // namespace platform
