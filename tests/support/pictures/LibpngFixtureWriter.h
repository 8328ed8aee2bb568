#pragma once
// PNGs written by libpng's own encoder, for tests and benchmarks that need
// pictures of a real encoder's shape (filters chosen by libpng, image data
// split into IDAT chunks of a chosen size, Adam7, a chosen compression
// level) rather than the chunk-by-chunk recipes of PngFixtureWriter.h. Rows
// are made one at a time, so a picture of gigabytes never sits in memory
// unencoded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace png_fixture {

enum class TLibpngColour { Rgb, Rgba, Palette };  // 8 bits a sample; a palette has tRNS

struct TLibpngRecipe {
  std::uint32_t Width = 32;
  std::uint32_t Height = 32;
  TLibpngColour Colour = TLibpngColour::Rgba;
  bool Interlaced = false;
  std::size_t IdatBytes = 8192;  // libpng's own default
  int Level = -1;                // zlib's level; -1: libpng's default
  // Fills row y (Width samples of 3, 4 or 1 bytes). Called for the rows in
  // order, once a row for a plain picture and once a row in every pass for
  // Adam7. The default follows one fixed rule of the position, so two
  // pictures of the same colour type agree where they overlap.
  std::function<void(std::uint32_t y, std::uint8_t* row)> Row;
};

std::vector<std::uint8_t> EncodeWithLibpng(const TLibpngRecipe& recipe);

}  // namespace png_fixture
