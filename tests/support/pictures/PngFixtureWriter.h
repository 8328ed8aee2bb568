#pragma once
// A tiny PNG writer for test fixtures: chunks are spelled out one by one so a
// test can show exactly which byte is wrong (a bad CRC, a missing IDAT, an
// unknown critical chunk). Image data is compressed with zlib.

#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
  std::string Type;  // four letters
  Bytes Data;
  bool BreakCrc = false;
};

// Signature, then each chunk with its length and CRC-32.
Bytes File(const std::vector<Chunk>& chunks);

Chunk Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, int interlace = 0);
// `rows` are raw scanlines without filter bytes; filter type 0 is added.
Chunk Idat(const std::vector<Bytes>& rows);
Chunk Iend();
Chunk Gama(std::uint32_t gammaTimes100000);

// A 2 x 1 RGB 8-bit picture: red, then grey 0x80 0x80 0x80.
std::vector<Chunk> RedAndGrey();

}  // namespace png_fixture
