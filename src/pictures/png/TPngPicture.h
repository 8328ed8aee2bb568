#pragma once
// A decoded PNG: its IHDR size and one 32-bit pixel per position, row after
// row with no padding. Each pixel is 0xAARRGGBB, not premultiplied; in memory
// on a little-endian machine that is the layout of QImage::Format_ARGB32, so
// the window can wrap FPixels without converting. Transparent pixels keep
// their colour; blending over the page is left to whoever paints.

#include <cstdint>
#include <vector>

struct TPngPicture {
  std::uint32_t FWidth = 0;
  std::uint32_t FHeight = 0;
  std::vector<std::uint32_t> FPixels;  // FWidth * FHeight, top row first

  std::uint32_t PixelAt(std::uint32_t x, std::uint32_t y) const {
    return FPixels[static_cast<std::size_t>(y) * FWidth + x];
  }
};
