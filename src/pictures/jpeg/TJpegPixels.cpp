/*
 * Sizes, allocates and blackens the padded RGB rows that a decoder fills.
 */
#include "pictures/jpeg/TJpegPixels.h"

#include <cstring>

std::size_t TJpegPixels::RowStrideFor(std::uint32_t width) {
  // Rounds up to a multiple of 4: width 5 gives 15 bytes, plus 3 is 18, masked to 16.
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

TJpegPixels::TJpegPixels(std::uint32_t width, std::uint32_t height)
    : FWidth(width), FHeight(height), FRowStride(RowStrideFor(width)),
      FData(std::make_unique_for_overwrite<std::uint8_t[]>(FRowStride * height)) {
  // The padding is never decoded into; zero it so every byte is defined.
  const std::size_t used = static_cast<std::size_t>(width) * 3;
  if (used != FRowStride) {
    for (std::uint32_t y = 0; y < height; ++y) std::memset(Row(y) + used, 0, FRowStride - used);
  }
}

void TJpegPixels::BlackenRowsFrom(std::uint32_t firstRow) {
  // Also keeps the unsigned subtraction below from wrapping when firstRow exceeds FHeight.
  if (firstRow >= FHeight) return;
  std::memset(Row(firstRow), 0, (FHeight - firstRow) * FRowStride);
}
