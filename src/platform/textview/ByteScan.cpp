#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char* FindCrOrZero(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return from + std::countr_zero(mask);
    from += 16;
  }
#endif
  while (from != end && *from != '\r' && *from != '\0') ++from;
  return from;
}

std::size_t CountLineFeeds(const char* from, const char* end) {
  std::size_t count = 0;
#if defined(__SSE2__)
  // Each match subtracts -1 from its lane's byte counter, emptied into the
  // sum before a lane could wrap: no popcount, which without the POPCNT
  // instruction is a library call per step.
  constexpr std::ptrdiff_t MaxStepsPerSum = 255;
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - from >= 16) {
    const std::ptrdiff_t steps = std::min<std::ptrdiff_t>((end - from) / 16, MaxStepsPerSum);
    __m128i lanes = _mm_setzero_si128();
    for (std::ptrdiff_t step = 0; step < steps; ++step, from += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lf));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; from != end; ++from) count += *from == '\n' ? 1u : 0u;
  return count;
}
