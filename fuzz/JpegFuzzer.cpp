// Drives the JPEG reader's two steps: the header read at load, then the full
// decode of the first paint, which reports libjpeg's errors in its result.

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegSource.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TJpegSource source = LoadJpeg(std::span<const std::uint8_t>(data, size));
    const TJpegDecodeResult result = DecodeJpeg(source);
    (void)result;
  } catch (const Exception&) {
  }
  return 0;
}
