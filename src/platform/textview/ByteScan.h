#pragma once
// Scans over large byte runs, sixteen bytes at a step where the processor
// has SSE2 and a byte at a time elsewhere. A reply of hundreds of megabytes
// passes through these once when it is shown, so they run near memory speed.

#include <cstddef>

// The first CR or zero byte in [from, end), or end.
const char* FindCrOrZero(const char* from, const char* end);
// How many LF bytes [from, end) holds.
std::size_t CountLineFeeds(const char* from, const char* end);
