#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsLineBreakByte(char byte) { return byte == '\r' || byte == '\n'; }

#if defined(__SSE2__)
unsigned LineBreakMask(const char* at) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

std::uint64_t LaneSum(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
}
#endif

}  // namespace

const char* FindLineBreakByte(const char* from, const char* end) {
#if defined(__SSE2__)
  for (; end - from >= 16; from += 16)
    if (const unsigned mask = LineBreakMask(from)) return from + std::countr_zero(mask);
#endif
  while (from != end && !IsLineBreakByte(*from)) ++from;
  return from;
}

const char* FindLastLineBreakByte(const char* from, const char* end) {
#if defined(__SSE2__)
  for (; end - from >= 16; end -= 16)
    if (const unsigned mask = LineBreakMask(end - 16)) return end - 16 + (31 - std::countl_zero(mask));
#endif
  while (end != from)
    if (IsLineBreakByte(*--end)) return end;
  return nullptr;
}

TBreakCount CountLineBreaks(const char* from, const char* end, const char* textEnd) {
  TBreakCount count;
  if (from == end) return count;
#if defined(__SSE2__)
  // Each byte is looked at beside the one after it: an LF ends a break, a
  // CR ends one unless an LF follows. Each match subtracts -1 from its lane's
  // byte counter, emptied into the sums before a lane could wrap: no
  // popcount, which without the POPCNT instruction is a library call per step.
  constexpr std::ptrdiff_t MaxStepsPerSum = 255;
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const char* const stepEnd = end < textEnd ? end : end - 1;  // the byte after each step must be there
  while (stepEnd - from >= 16) {
    const std::ptrdiff_t steps = std::min<std::ptrdiff_t>((stepEnd - from) / 16, MaxStepsPerSum);
    __m128i breaks = _mm_setzero_si128(), twoByte = _mm_setzero_si128();
    for (std::ptrdiff_t step = 0; step < steps; ++step, from += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
      const __m128i isCr = _mm_cmpeq_epi8(chunk, cr), lfAfter = _mm_cmpeq_epi8(after, lf);
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_andnot_si128(lfAfter, isCr));
      breaks = _mm_sub_epi8(breaks, ends);
      twoByte = _mm_sub_epi8(twoByte, _mm_and_si128(isCr, lfAfter));
    }
    count.Breaks += LaneSum(breaks);
    count.TwoByte += LaneSum(twoByte);
  }
#endif
  for (; from != end; ++from) {
    if (*from == '\n') {
      ++count.Breaks;
    } else if (*from == '\r') {
      const bool lfAfter = from + 1 < textEnd && from[1] == '\n';
      ++(lfAfter ? count.TwoByte : count.Breaks);
    }
  }
  return count;
}
