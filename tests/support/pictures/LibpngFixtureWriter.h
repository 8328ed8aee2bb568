#pragma once
// PNGs written by libpng's own encoder, for tests that need pictures of a
// real encoder's shape (filters chosen by libpng, image data split into
// IDAT chunks of a chosen size, Adam7) rather than the chunk-by-chunk
// recipes of PngFixtureWriter.h.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png_fixture {

// An RGBA or palette (with tRNS) 8-bit PNG, plain or Adam7, its image data in
// IDAT chunks of at most `idatBytes`; every pixel follows one fixed rule of
// its position, so two pictures of the same size agree where they overlap.
std::vector<std::uint8_t> EncodeWithLibpng(std::uint32_t width, std::uint32_t height, bool palette, bool interlaced,
                                           std::size_t idatBytes = 8192);

}  // namespace png_fixture
