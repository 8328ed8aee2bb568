#pragma once
// Limits of the JPEG reader, in one place.

#include <cstddef>

namespace JpegLimits {

// A picture whose decoded 24-bit rows would take more than this is refused
// when its header is read, so that the first paint can never ask for more:
// a 65500 x 65500 frame header would need 12 GiB.
inline constexpr std::size_t MaxDecodedBytes = std::size_t{1} << 30;

// libjpeg's own working memory (max_memory_to_use). A progressive picture
// keeps every DCT coefficient of the whole image until its last scan, which
// can be twice the decoded size and more; with no backing store, going over
// this is a libjpeg error rather than an unbounded allocation.
inline constexpr long MaxDecoderWorkingBytes = 1L << 30;

// Rows handed to jpeg_read_scanlines per call; libjpeg returns fewer when its
// upsampler works in smaller groups.
inline constexpr int RowsPerRead = 16;

}  // namespace JpegLimits
