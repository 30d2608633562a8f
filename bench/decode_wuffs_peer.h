/* Wuffs' GIF decoder as a peer: decodes the first frame of the file into
 * memory; a checksum of the pixels touched (one a row), or -1. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
long wuffs_peer_decode(const char* path);
#ifdef __cplusplus
}
#endif
