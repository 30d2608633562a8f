#include "display/dither_vector.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

bool can_shuffle() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

bool can_shuffle_wide() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Lanes turned end for end in each eight, so that a mask's bits come out
// leftmost pixel highest, as a DitherBuffer byte.
#define END_FOR_END 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8

// Each pixel's tone by a byte shuffle of the 16 tones, white where it is
// above its column's threshold.
__attribute__((target("ssse3"))) uint32_t sixteens(const uint8_t* pixels, uint32_t n,
                                                   const uint8_t tones[16],
                                                   const uint8_t thresholds[8], uint8_t* out) {
  const __m128i tone = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tones));
  uint64_t eight;
  std::memcpy(&eight, thresholds, sizeof eight);
  const __m128i threshold = _mm_set1_epi64x(static_cast<int64_t>(eight));
  const __m128i end_for_end = _mm_setr_epi8(END_FOR_END);
  __m128i any = _mm_setzero_si128();
  const uint8_t* end = pixels + n / 16 * 16;
  for (const uint8_t* p = pixels; p != end; p += 16, out += 2) {
    __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    any = _mm_or_si128(any, index);
    __m128i white = _mm_cmpgt_epi8(_mm_shuffle_epi8(tone, index), threshold);
    auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_shuffle_epi8(white, end_for_end)));
    std::memcpy(out, &bits, sizeof bits);
  }
  // A shuffle takes only an index's low four bits (none with bit 7 set).
  bool few = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any, _mm_set1_epi8(0xF0)),
                                              _mm_setzero_si128())) == 0xFFFF;
  return few ? static_cast<uint32_t>(end - pixels) : 0;
}

// The same 32 pixels a step (AVX2 shuffles within each 16-byte half), then
// a last sixteen the narrow way.
__attribute__((target("avx2"))) uint32_t thirty_twos(const uint8_t* pixels, uint32_t n,
                                                     const uint8_t tones[16],
                                                     const uint8_t thresholds[8], uint8_t* out) {
  const __m256i tone =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tones)));
  uint64_t eight;
  std::memcpy(&eight, thresholds, sizeof eight);
  const __m256i threshold = _mm256_set1_epi64x(static_cast<int64_t>(eight));
  const __m256i end_for_end = _mm256_setr_epi8(END_FOR_END, END_FOR_END);
  __m256i any = _mm256_setzero_si256();
  const uint8_t* end = pixels + n / 32 * 32;
  for (const uint8_t* p = pixels; p != end; p += 32, out += 4) {
    __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    any = _mm256_or_si256(any, index);
    __m256i white = _mm256_cmpgt_epi8(_mm256_shuffle_epi8(tone, index), threshold);
    auto bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(white, end_for_end)));
    std::memcpy(out, &bits, sizeof bits);
  }
  bool few = static_cast<uint32_t>(_mm256_movemask_epi8(
                 _mm256_cmpeq_epi8(_mm256_and_si256(any, _mm256_set1_epi8(static_cast<char>(0xF0))),
                                   _mm256_setzero_si256()))) == 0xFFFFFFFFu;
  if (!few) return 0;
  auto done = static_cast<uint32_t>(end - pixels);
  if (n - done < 16) return done;
  uint32_t last = sixteens(end, n - done, tones, thresholds, out);
  return last ? done + last : 0;
}

#undef END_FOR_END

}  // namespace

uint32_t dither_sixteens(const uint8_t* pixels, uint32_t n, const uint8_t tones[16],
                         const uint8_t thresholds[8], uint8_t* out) {
  if (can_shuffle_wide()) return thirty_twos(pixels, n, tones, thresholds, out);
  return can_shuffle() ? sixteens(pixels, n, tones, thresholds, out) : 0;
}

#else

uint32_t dither_sixteens(const uint8_t*, uint32_t, const uint8_t[16], const uint8_t[8], uint8_t*) {
  return 0;
}

#endif
