#include "pictures/gif/GifLzwDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifLimits.h"

namespace {

// The code table: each entry is a shorter entry (its prefix) plus one byte.
// The length and first byte are kept so that a string can be written back to
// front in one walk, and the KwKwK case needs no walk at all.
struct TLzwTable {
  std::array<std::uint16_t, GifLimits::LzwTableSize> FPrefix;
  std::array<std::uint16_t, GifLimits::LzwTableSize> FLength;
  std::array<std::uint8_t, GifLimits::LzwTableSize> FSuffix;
  std::array<std::uint8_t, GifLimits::LzwTableSize> FFirst;
};

// Reads little-endian, least significant bit first codes (GIF89a appendix F).
class TCodeReader {
public:
  explicit TCodeReader(std::span<const std::uint8_t> data) : FData(data) {}

  // False when the data holds fewer than `width` more bits.
  bool Read(int width, unsigned& code) {
    while (FBitCount < width) {
      if (FPosition == FData.size()) return false;
      FBits |= std::uint64_t(FData[FPosition++]) << FBitCount;
      FBitCount += 8;
    }
    code = unsigned(FBits & ((std::uint64_t{1} << width) - 1));
    FBits >>= width;
    FBitCount -= width;
    return true;
  }

private:
  std::span<const std::uint8_t> FData;
  std::size_t FPosition = 0;
  std::uint64_t FBits = 0;
  int FBitCount = 0;
};

}  // namespace

std::size_t DecodeGifLzw(int minimumCodeSize, std::span<const std::uint8_t> data,
                         std::span<std::uint8_t> pixels) {
  if (minimumCodeSize < 0 || minimumCodeSize > GifLimits::MaxLzwMinimumCodeSize) throw EGifLzwUndecodable();
  if (pixels.empty()) return 0;

  const unsigned clearCode = 1u << minimumCodeSize;
  const unsigned endCode = clearCode + 1;
  TLzwTable table;
  for (unsigned i = 0; i < clearCode; ++i) {
    table.FPrefix[i] = 0;
    table.FLength[i] = 1;
    table.FSuffix[i] = std::uint8_t(i);
    table.FFirst[i] = std::uint8_t(i);
  }

  TCodeReader reader(data);
  unsigned nextCode = clearCode + 2;
  int width = minimumCodeSize + 1;
  bool havePrevious = false;
  unsigned previous = 0;
  std::uint8_t* out = pixels.data();
  const std::size_t size = pixels.size();
  std::size_t written = 0;

  unsigned code = 0;
  while (reader.Read(width, code)) {
    if (code == clearCode) {
      nextCode = clearCode + 2;
      width = minimumCodeSize + 1;
      havePrevious = false;
      continue;
    }
    if (code == endCode) break;

    if (!havePrevious) {
      // Straight after a clear the table holds only the colour indices.
      if (code >= clearCode) throw EGifLzwUndecodable();
      out[written++] = std::uint8_t(code);
      if (written == size) break;
      previous = code;
      havePrevious = true;
      continue;
    }

    unsigned emitted = code;
    if (code < nextCode) {
      if (nextCode < GifLimits::LzwTableSize) {
        table.FPrefix[nextCode] = std::uint16_t(previous);
        table.FSuffix[nextCode] = table.FFirst[code];
        table.FFirst[nextCode] = table.FFirst[previous];
        table.FLength[nextCode] = std::uint16_t(table.FLength[previous] + 1);
        ++nextCode;
      }
    } else if (code == nextCode && nextCode < GifLimits::LzwTableSize) {
      // KwKwK: the code being defined by this very step.
      table.FPrefix[nextCode] = std::uint16_t(previous);
      table.FSuffix[nextCode] = table.FFirst[previous];
      table.FFirst[nextCode] = table.FFirst[previous];
      table.FLength[nextCode] = std::uint16_t(table.FLength[previous] + 1);
      ++nextCode;
    } else {
      throw EGifLzwUndecodable();
    }
    if (nextCode == (1u << width) && width < GifLimits::MaxLzwCodeBits) ++width;

    const std::size_t length = table.FLength[emitted];
    if (length == 1) {
      out[written++] = table.FSuffix[emitted];
    } else if (written + length <= size) {
      std::uint8_t* end = out + written + length;
      unsigned walk = emitted;
      for (std::size_t i = 0; i < length; ++i) {
        *--end = table.FSuffix[walk];
        walk = table.FPrefix[walk];
      }
      written += length;
    } else {
      // The string runs past the rectangle: write it aside, keep what fits.
      std::array<std::uint8_t, GifLimits::LzwTableSize> scratch;
      unsigned walk = emitted;
      for (std::size_t i = length; i-- > 0;) {
        scratch[i] = table.FSuffix[walk];
        walk = table.FPrefix[walk];
      }
      std::memcpy(out + written, scratch.data(), size - written);
      written = size;
    }
    if (written == size) break;
    previous = code;
  }
  return written;
}
