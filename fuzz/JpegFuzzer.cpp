// Drives the JPEG reader's steps: the header read at load, the full decode,
// which reports libjpeg's errors in its result, and the pane's decode of a
// corner (columns cropped, rows stopped below it), which throws them.
//
// The full decode has a budget of its own, far below the program's: a header
// of a few bytes may claim 2048 x 55042 CMYK, which the program's limit lets
// through and which libjpeg then fills row by row from missing data (about
// 13 s under the sanitizers, and a third of a gigabyte). Such an input would
// stop a campaign at its timeout and hold the memory of the run; the decode
// of a picture within the budget is the same code. The corner stops below
// its rows, so it is decoded whatever the size, except for a progressive
// picture beyond the budget: every scan of one is absorbed whole first.

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegPixels.h"
#include "pictures/jpeg/TJpegSource.h"

#include "TCornerSink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {
}  // namespace

namespace {
constexpr std::size_t FuzzDecodeBudget = std::size_t{4} << 20;

bool WithinBudget(const TJpegHeader& header) {
  return TJpegPixels::RowStrideFor(header.FWidth) * header.FHeight <= FuzzDecodeBudget;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TJpegSource source = LoadJpeg(std::span<const std::uint8_t>(data, size));
    const bool withinBudget = WithinBudget(source.Header());
    if (withinBudget) {
      const TJpegDecodeResult result = DecodeJpeg(source);
      (void)result;
    }
    if (!withinBudget && source.Header().FProgressive) return 0;
    TCornerSink corner;
    DecodeJpegPart(source, corner);
  } catch (const Exception&) {
  }
  return 0;
}
