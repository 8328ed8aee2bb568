#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PROJECT2_RUN_AVX2 1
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

// Counting breaks looks at each byte beside the next one: an LF ends a
// break, a CR ends one unless an LF follows. Each match subtracts -1 from
// its lane's byte counter, emptied into the sums before a lane could wrap:
// no popcount, which without the POPCNT instruction is a library call per step.
constexpr std::ptrdiff_t MaxStepsPerSum = 255;

#if defined(PROJECT2_RUN_AVX2)
// Thirty-two bytes a step up to `stepEnd`, where the processor has AVX2: a
// shared reply of a gigabyte is counted this way while each block is in the
// cache. Returns where it stopped, fewer than 32 bytes before `stepEnd`.
__attribute__((target("avx2"))) const char* CountLineBreaksAvx2(const char* from, const char* stepEnd, TBreakCount& count) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  while (stepEnd - from >= 32) {
    const std::ptrdiff_t steps = std::min<std::ptrdiff_t>((stepEnd - from) / 32, MaxStepsPerSum);
    __m256i breaks = _mm256_setzero_si256(), twoByte = _mm256_setzero_si256();
    for (std::ptrdiff_t step = 0; step < steps; ++step, from += 32) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
      const __m256i isCr = _mm256_cmpeq_epi8(chunk, cr), lfAfter = _mm256_cmpeq_epi8(after, lf);
      const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(chunk, lf), _mm256_andnot_si256(lfAfter, isCr));
      breaks = _mm256_sub_epi8(breaks, ends);
      twoByte = _mm256_sub_epi8(twoByte, _mm256_and_si256(isCr, lfAfter));
    }
    alignas(32) std::uint64_t sums[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums[0]), _mm256_sad_epu8(breaks, _mm256_setzero_si256()));
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums[1]), _mm256_sad_epu8(twoByte, _mm256_setzero_si256()));
    count.Breaks += sums[0][0] + sums[0][1] + sums[0][2] + sums[0][3];
    count.TwoByte += sums[1][0] + sums[1][1] + sums[1][2] + sums[1][3];
  }
  return from;
}
#endif

}  // namespace

bool ProcessorHasAvx2() {
#if defined(PROJECT2_RUN_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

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
  const char* const stepEnd = end < textEnd ? end : end - 1;  // the byte after each step must be there
#if defined(PROJECT2_RUN_AVX2)
  if (ProcessorHasAvx2()) from = CountLineBreaksAvx2(from, stepEnd, count);
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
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
