/*
 * Writes a PNG from a list of chunks: the builders fill in type and data, and File adds signature,
 * lengths and checksums in the order given. Neither order nor completeness is checked, so a test
 * can leave out, repeat or spoil a chunk.
 */
#include "PngFixtureWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace png_fixture {
namespace {

// PNG numbers are stored high byte first.
void PutUint32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

Bytes File(const std::vector<Chunk>& chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Chunk& chunk : chunks) {
    PutUint32(out, static_cast<std::uint32_t>(chunk.Data.size()));
    // The CRC covers the type and the data but not the length, so these two are joined first.
    Bytes typed(chunk.Type.begin(), chunk.Type.end());
    typed.insert(typed.end(), chunk.Data.begin(), chunk.Data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    // One flipped bit is enough to make the checksum wrong while the data stays intact.
    if (chunk.BreakCrc) crc ^= 1;
    PutUint32(out, crc);
  }
  return out;
}

Chunk Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, int interlace) {
  Chunk chunk{"IHDR", {}};
  PutUint32(chunk.Data, width);
  PutUint32(chunk.Data, height);
  // The two zeros are the compression and filter methods, the only values PNG defines; the data is
  // 13 bytes in all.
  chunk.Data.insert(chunk.Data.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType),
                                       0, 0, static_cast<std::uint8_t>(interlace)});
  return chunk;
}

Chunk Idat(const std::vector<Bytes>& rows) {
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // compressBound gives the worst case; compress then sets `size` to the bytes really used, and
  // the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  packed.resize(size);
  return Chunk{"IDAT", packed};
}

Chunk Iend() { return Chunk{"IEND", {}}; }

Chunk Gama(std::uint32_t gammaTimes100000) {
  Chunk chunk{"gAMA", {}};
  PutUint32(chunk.Data, gammaTimes100000);
  return chunk;
}

std::vector<Chunk> RedAndGrey() {
  return {Ihdr(2, 1, 8, 2), Idat({{0xFF, 0x00, 0x00, 0x80, 0x80, 0x80}}), Iend()};
}

}  // namespace png_fixture
