// Drives the PNG reader with any bytes; its own failures are expected.
//
// Every chunk carries a CRC that the reader checks, so nearly every mutation
// inside a chunk would fail at the first CRC and never reach inflate, the
// row filters or the colour expansion. Each input is therefore read twice:
// as it is, and with every chunk's CRC recomputed (PNG standard, ISO/IEC 15948, 5.3:
// CRC-32 over the chunk type and data), following the chunk lengths as far
// as they fit the input.
//
// The whole-file reader allocates (and zeroes) the whole picture once the
// header is read, so a file of a hundred bytes claiming 8192 x 8192 takes
// 256 MiB, and up to the program's limit of 1 GiB: that held the memory of
// every later run and made the fuzzer's own limits the finding. Pictures
// whose header claims more than the decode budget below, but no more than
// that limit, are therefore not read whole; those above the limit still are,
// for its refusal. The pane's way keeps only a corner and runs for all.

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngLimits.h"
#include "pictures/png/PngReader.h"

#include <zlib.h>

#include <algorithm>
#include "TCornerSink.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace {
constexpr std::size_t SignatureSize = 8;
constexpr std::size_t LengthSize = 4;
constexpr std::size_t TypeSize = 4;
constexpr std::size_t CrcSize = 4;
constexpr std::size_t FuzzDecodeBudget = std::size_t{16} << 20;
constexpr std::size_t ArgbPixelBytes = 4;
constexpr std::uint8_t HeaderChunkType[TypeSize] = {'I', 'H', 'D', 'R'};

std::uint32_t ReadBigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void WriteBigEndian(std::uint8_t* p, std::uint32_t value) {
  p[0] = std::uint8_t(value >> 24);
  p[1] = std::uint8_t(value >> 16);
  p[2] = std::uint8_t(value >> 8);
  p[3] = std::uint8_t(value);
}

std::vector<std::uint8_t> WithCrcsRepaired(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  std::size_t at = SignatureSize;
  while (at + LengthSize + TypeSize + CrcSize <= bytes.size()) {
    const std::size_t length = ReadBigEndian(&bytes[at]);
    if (length > bytes.size() - at - LengthSize - TypeSize - CrcSize) break;
    const std::uint8_t* typeAndData = &bytes[at + LengthSize];
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), typeAndData, static_cast<uInt>(TypeSize + length)));
    WriteBigEndian(&bytes[at + LengthSize + TypeSize + length], crc);
    at += LengthSize + TypeSize + length + CrcSize;
  }
  return bytes;
}

// Whether the first chunk is a header whose size the reader would allocate
// although it is beyond the decode budget.
bool ClaimsMoreThanTheBudget(std::span<const std::uint8_t> file) {
  const std::size_t at = SignatureSize + LengthSize;
  if (file.size() < at + TypeSize + 2 * LengthSize) return false;
  if (!std::equal(std::begin(HeaderChunkType), std::end(HeaderChunkType), &file[at])) return false;
  const std::uint32_t width = ReadBigEndian(&file[at + TypeSize]);
  const std::uint32_t height = ReadBigEndian(&file[at + TypeSize + LengthSize]);
  if (width > PngLimits::MaxDimension || height > PngLimits::MaxDimension) return false;
  const std::size_t bytes = std::size_t{width} * height * ArgbPixelBytes;
  return bytes > FuzzDecodeBudget && bytes <= PngLimits::MaxDecodedBytes;
}


void Read(std::span<const std::uint8_t> file) {
  if (!ClaimsMoreThanTheBudget(file)) {
    try {
      const TPngPicture picture = ReadPng(file);
      (void)picture;
    } catch (const Exception&) {
    }
  }
  // The pane's way: the load-time check, then the decode of a corner.
  try {
    const TPngSource source = LoadPng(file);
    TCornerSink corner;
    DecodePngPart(source, corner);
  } catch (const Exception&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  Read(file);
  Read(WithCrcsRepaired(file));
  return 0;
}
