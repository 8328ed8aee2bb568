#include "pictures/png/PngErrors.h"

#include "pictures/png/PngLimits.h"

namespace {
constexpr const char* CutShortMessage = "PNG data ends before IEND";
}

PngCutShortError::PngCutShortError() : PngError(CutShortMessage) {}

PngTooLargeError::PngTooLargeError(std::uint32_t width, std::uint32_t height)
    : PngError("PNG of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels is too large to decode (limit " +
               std::to_string(png_limits::MaxDecodedBytes >> 20) + " MiB of pixels)") {}
