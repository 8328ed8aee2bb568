// Drives the JPEG reader's steps: the header read at load, the full decode,
// which reports libjpeg's errors in its result, and the pane's decode of a
// corner (columns cropped, rows stopped below it), which throws them.

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {
// The pane's corner: a part smaller than most inputs, so the crop and the
// early stop are exercised.
class TCornerSink : public TRowSink {
public:
  std::uint32_t Width() const override { return Side; }
  std::uint32_t Height() const override { return Side; }
  std::uint32_t* Row(std::uint32_t y) override { return FRows.data() + std::size_t{y} * Side; }
  void RowsFinished(std::uint32_t) override {}
  bool StopRequested() const override { return false; }

private:
  static constexpr std::uint32_t Side = 40;
  std::vector<std::uint32_t> FRows = std::vector<std::uint32_t>(std::size_t{Side} * Side);
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TJpegSource source = LoadJpeg(std::span<const std::uint8_t>(data, size));
    const TJpegDecodeResult result = DecodeJpeg(source);
    (void)result;
    TCornerSink corner;
    DecodeJpegPart(source, corner);
  } catch (const Exception&) {
  }
  return 0;
}
