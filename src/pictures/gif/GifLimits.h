#pragma once
// Limits and fixed values of the GIF reader and its animation, in one place.

#include <cstddef>

namespace GifLimits {

// The most memory one picture may take once decoded: the index data of all
// frames, their bookkeeping, and the composition canvas (4 bytes a pixel) are
// each held to it. A hostile file can declare frames of 65535 x 65535 with a
// handful of bytes, and LZW expands a 12-bit code into up to 4096 pixels, so
// without a limit a small reply could ask for many gigabytes.
inline constexpr std::size_t MaxDecodedBytes = std::size_t{1} << 30;  // 1 GiB

// GIF89a appendix F: codes are at most 12 bits wide, so the code table holds
// at most 4096 entries, and a minimum code size above 11 could not even hold
// its own clear and end codes in 12 bits.
inline constexpr int MaxLzwCodeBits = 12;
inline constexpr int MaxLzwMinimumCodeSize = MaxLzwCodeBits - 1;
inline constexpr std::size_t LzwTableSize = std::size_t{1} << MaxLzwCodeBits;

// The animation's timing: GIF delays count hundredths of a second, which this
// program plays as 12 ms each; a missing or zero delay counts as 10 units and
// anything below 3 as 3, so a careless encoder's "as fast as possible" frames
// cannot spin the painter.
inline constexpr int MillisecondsPerDelayUnit = 12;
inline constexpr int DefaultDelayUnits = 10;
inline constexpr int MinimumDelayUnits = 3;

// The animation composes only what the pane shows, rounded up to this many
// pixels in each direction: growing the window then rebuilds the composition
// once per step, not at every paint while an edge is dragged.
inline constexpr int ViewportStep = 128;

}  // namespace GifLimits
