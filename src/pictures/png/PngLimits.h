#pragma once
// Limits of the PNG reader, in one place.

#include <cstddef>
#include <cstdint>

namespace PngLimits {

// Width and height above this are refused, whatever the PNG standard
// itself would allow (2^31 - 1).
inline constexpr std::uint32_t MaxDimension = 65535;

// A picture whose decoded ARGB pixels would take more than this is refused
// before its pixels are allocated: a 65535 x 65535 header alone would ask for
// 16 GiB, enough to get the process killed.
inline constexpr std::size_t MaxDecodedBytes = std::size_t{1} << 30;

// The display gamma that a gAMA chunk's gamma is corrected for.
inline constexpr double DisplayGamma = 2.2;

}  // namespace PngLimits
