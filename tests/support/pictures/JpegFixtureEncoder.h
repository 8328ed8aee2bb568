#pragma once
// Encodes test pictures with libjpeg's own compressor, so each fixture is a
// readable recipe: size, components, progressive or not, and a pixel rule.

#include <cstdint>
#include <functional>
#include <vector>

namespace jpeg_fixture {

using Bytes = std::vector<std::uint8_t>;

struct Recipe {
  int Width = 32;
  int Height = 32;
  int Components = 3;  // 1 grey, 3 RGB, 4 CMYK (stored inverted, as Adobe does)
  bool Progressive = false;
  int Quality = 90;
  // Huffman tables made for the picture, as a camera's encoder does.
  bool OptimizeCoding = false;
  // A JFIF APP0 even beside the Adobe marker of a CMYK picture, which the
  // window needs to take it for a picture.
  bool JfifHeader = false;
  // Sample c of pixel (x, y), asked for row by row, pixel by pixel, sample
  // by sample; the default is a smooth gradient.
  std::function<std::uint8_t(int x, int y, int c)> Sample = [](int x, int y, int c) {
    return static_cast<std::uint8_t>((x * 7 + y * 3 + c * 50) & 0xFF);
  };
};

Bytes Encode(const Recipe& recipe);

// Offsets of every FF <marker> pair, in order. Entropy-coded data stuffs a
// 00 after each FF, so for real markers (SOS, SOF, EOI) this finds only them.
std::vector<std::size_t> FindMarkers(const Bytes& file, std::uint8_t marker);

}  // namespace jpeg_fixture
