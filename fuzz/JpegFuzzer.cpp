// Drives the JPEG reader's two steps: the header read at load, then the full
// decode of the first paint, which reports libjpeg's errors in its result.
//
// The decode has a budget of its own, far below the program's: a header of a
// few bytes may claim 2048 x 55042 CMYK, which the program's limit lets
// through and which libjpeg then fills row by row from missing data (about
// 13 s under the sanitizers, and a third of a gigabyte). Such an input would
// stop a campaign at its timeout and hold the memory of the run; the decode
// of a picture within the budget is the same code.

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegPixels.h"
#include "pictures/jpeg/TJpegSource.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {
constexpr std::size_t FuzzDecodeBudget = std::size_t{4} << 20;

bool WithinBudget(const TJpegHeader& header) {
  return TJpegPixels::RowStrideFor(header.FWidth) * header.FHeight <= FuzzDecodeBudget;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TJpegSource source = LoadJpeg(std::span<const std::uint8_t>(data, size));
    if (!WithinBudget(source.Header())) return 0;
    const TJpegDecodeResult result = DecodeJpeg(source);
    (void)result;
  } catch (const Exception&) {
  }
  return 0;
}
