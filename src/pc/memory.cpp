/*
 * Backs the first megabyte with host memory through a table of 4 KB pages. Single bytes go through
 * read() and write(), which check the page's flags. Block calls first ask host() for one direct
 * pointer and, when there is none, go byte by byte and wrap at the top of the megabyte. Writes to
 * video pages move `generation`, by which front ends know to redraw.
 */
#include "pc/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/machine.h"

namespace pc {

// The block comes from calloc(), so it must go back through free(), not delete[].
void FreeZeroed::operator()(uint8_t* block) const {
  std::free(block);
}

ZeroedBlock zeroed_block(size_t bytes) {
  void* block = std::calloc(bytes, 1);
  if (!block) throw std::bad_alloc();
  return ZeroedBlock(static_cast<uint8_t*>(block));
}

MemoryMap::MemoryMap() = default;

void MemoryMap::map(uint32_t linear, uint32_t window, uint8_t* host, uint32_t size, uint8_t flags) {
  for (uint32_t done = 0; done < window; done += PAGE_BYTES) {
    Page& p = pages_[(linear + done) / PAGE_BYTES];
    // A 0x1000-byte region in a 0x8000 window gives the same host page eight times. The window
    // must end within the megabyte, as the page index does not wrap.
    p.host = host + (done % size);
    p.flags = flags;
  }
}

void MemoryMap::unmap(uint32_t linear, uint32_t window) {
  for (uint32_t done = 0; done < window; done += PAGE_BYTES)
    pages_[(linear + done) / PAGE_BYTES] = {};
}

uint8_t MemoryMap::read(uint32_t a) const {
  // Addresses wrap at 1 MB, so 0x100005 reads byte 5.
  const Page& p = pages_[(a & 0xFFFFF) / PAGE_BYTES];
  if (!(p.flags & PAGE_READ)) return 0xFF;  // nothing decodes this address
  return p.host[a % PAGE_BYTES];
}

void MemoryMap::write(uint32_t a, uint8_t v) {
  Page& p = pages_[(a & 0xFFFFF) / PAGE_BYTES];
  // Writes to ROM or to unmapped pages vanish without an error.
  if (!(p.flags & PAGE_WRITE)) return;
  p.host[a % PAGE_BYTES] = v;
  if (p.flags & PAGE_VIDEO) ++generation;
}

uint8_t* MemoryMap::host(uint32_t a, size_t n, uint8_t access) {
  // A range past the top gets no pointer, which sends the block calls to their wrapping loops. An
  // empty range has no last byte to find a page for.
  if (n == 0 || a + n > MEMORY_SIZE) return nullptr;
  uint32_t first = a / PAGE_BYTES, last = (a + static_cast<uint32_t>(n) - 1) / PAGE_BYTES;
  const Page& start = pages_[first];
  if ((start.flags & access) != access) return nullptr;
  for (uint32_t i = first + 1; i <= last; ++i) {
    const Page& p = pages_[i];
    // Neighbours must also be adjacent in host memory: a mirrored page has the right flags but
    // repeats the first page's host address.
    if ((p.flags & access) != access || p.host != start.host + (i - first) * PAGE_BYTES)
      return nullptr;
  }
  // The whole block counts as one change, counted before the caller writes through the pointer.
  if ((access & PAGE_WRITE) && (start.flags & PAGE_VIDEO)) ++generation;
  return start.host + a % PAGE_BYTES;
}

uint8_t peek(FarPtr p) {
  return machine().memory.read(p.linear());
}
void poke(FarPtr p, uint8_t v) {
  machine().memory.write(p.linear(), v);
}

uint16_t peekw(FarPtr p) {
  MemoryMap& m = machine().memory;
  uint32_t a = p.linear();
  // Low byte first: 0x34 then 0x12 reads as 0x1234. A word at 0xFFFFF takes its high byte from
  // address 0.
  return static_cast<uint16_t>(m.read(a) | (m.read((a + 1) & 0xFFFFF) << 8));
}

void pokew(FarPtr p, uint16_t v) {
  MemoryMap& m = machine().memory;
  uint32_t a = p.linear();
  m.write(a, v & 0xFF);
  m.write((a + 1) & 0xFFFFF, v >> 8);
}

void read_block(FarPtr src, void* dst, size_t n) {
  MemoryMap& m = machine().memory;
  uint32_t a = src.linear();
  if (const uint8_t* h = m.host(a, n, PAGE_READ)) {
    std::memcpy(dst, h, n);
    return;
  }
  auto* d = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < n; ++i) d[i] = m.read((a + i) & 0xFFFFF);
}

void write_block(FarPtr dst, const void* src, size_t n) {
  MemoryMap& m = machine().memory;
  uint32_t a = dst.linear();
  if (uint8_t* h = m.host(a, n, PAGE_WRITE)) {
    std::memcpy(h, src, n);
    return;
  }
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) m.write((a + i) & 0xFFFFF, s[i]);
}

void copy_block(FarPtr dst, FarPtr src, size_t n) {
  MemoryMap& m = machine().memory;
  uint32_t d = dst.linear(), s = src.linear();
  const uint8_t* hs = m.host(s, n, PAGE_READ);
  // Asked for only when the source has a pointer, since asking for write access to video memory
  // already counts as a change.
  uint8_t* hd = hs ? m.host(d, n, PAGE_WRITE) : nullptr;
  if (hs && hd) {
    // The two ranges may overlap, which memcpy() does not allow.
    std::memmove(hd, hs, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) m.write((d + i) & 0xFFFFF, m.read((s + i) & 0xFFFFF));
}

void fill_block(FarPtr dst, uint8_t v, size_t n) {
  MemoryMap& m = machine().memory;
  uint32_t a = dst.linear();
  if (uint8_t* h = m.host(a, n, PAGE_WRITE)) {
    std::memset(h, v, n);
    return;
  }
  // Here each byte is checked on its own, so a fill across mixed pages changes just the writable
  // ones.
  for (size_t i = 0; i < n; ++i) m.write((a + i) & 0xFFFFF, v);
}

uint8_t* region(FarPtr p, size_t n, uint8_t access) {
  return machine().memory.host(p.linear(), n, access);
}

void note_video_write() {
  ++machine().memory.generation;
}
uint64_t video_generation() {
  return machine().memory.generation;
}

}  // namespace pc
