#pragma once
// Scans over large byte runs, sixteen bytes at a step where the processor
// has SSE2 (thirty-two for the count, with AVX2) and a byte at a time elsewhere. A reply of hundreds of megabytes
// passes through these once when it is shown, so they run near memory speed.
// What a line break is: LineBreaks.h.

#include <cstddef>
#include <cstdint>

// Whether the processor runs AVX2, which the build does not assume: asked
// once, for every scan that has a path for it.
bool ProcessorHasAvx2();

// The first CR or LF in [from, end), or end.
const char* FindLineBreakByte(const char* from, const char* end);
// The last CR or LF in [from, end), or nullptr.
const char* FindLastLineBreakByte(const char* from, const char* end);

// The breaks whose last byte lies in [from, end) of a text that ends at
// `textEnd` (>= end; the byte at end, if any, tells whether a CR there ends
// one), and how many of them are CR LF.
struct TBreakCount {
  std::uint64_t Breaks = 0;
  std::uint64_t TwoByte = 0;
};
TBreakCount CountLineBreaks(const char* from, const char* end, const char* textEnd);
