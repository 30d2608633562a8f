/* Wuffs' GIF decoder, the fastest known peer for the decode figures. Built
 * only when its single-file release is beside the checkout. */
#include "bench/decode_wuffs_peer.h"

#include <stdio.h>
#include <stdlib.h>

#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include WUFFS_SOURCE

static int ok(wuffs_base__status s) {
  return s.repr == NULL;
}

long wuffs_peer_decode(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t* data = malloc((size_t)size);
  size_t got = data ? fread(data, 1, (size_t)size, f) : 0;
  fclose(f);
  /* The sum stays -1 until the frame is decoded, so each early jump to done reports failure. The
     pointers freed there are set before the first jump, and free ignores NULL. */
  long sum = -1;
  wuffs_gif__decoder* dec = wuffs_gif__decoder__alloc();
  uint8_t* pixels = NULL;
  uint8_t* work = NULL;
  if (!dec || got != (size_t)size) goto done;
  /* The closing true says the buffer already holds the whole file, so no more input will follow. */
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(data, (size_t)size, true);
  wuffs_base__image_config ic;
  if (!ok(wuffs_gif__decoder__decode_image_config(dec, &ic, &src))) goto done;
  uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
  uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
  /* Asks for one byte a pixel, a palette index, instead of expanded colours. The buffer is
     therefore w * h bytes plus 1024 for the palette, 256 entries of 4 bytes. */
  wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  pixels = malloc((size_t)w * h + 1024);
  uint64_t work_len = wuffs_gif__decoder__workbuf_len(dec).max_incl;
  /* malloc(0) may return NULL, which the check below would take for a failure, so a zero work
     length still asks for one byte. */
  work = malloc(work_len ? work_len : 1);
  if (!pixels || !work) goto done;
  wuffs_base__pixel_buffer pb;
  if (!ok(wuffs_base__pixel_buffer__set_from_slice(
          &pb, &ic.pixcfg, wuffs_base__make_slice_u8(pixels, (size_t)w * h + 1024))))
    goto done;
  wuffs_base__status st =
      wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                       wuffs_base__make_slice_u8(work, work_len), NULL);
  if (!ok(st)) goto done;
  sum = 0;
  for (uint32_t y = 0; y < h; ++y) sum += pixels[(size_t)y * w + w - 1];
done:
  free(work);
  free(pixels);
  free(dec);
  free(data);
  return sum;
}
