#include "pictures/jpeg/JpegErrors.h"

#include "pictures/jpeg/JpegLimits.h"

namespace {
// The text the user sees for a libjpeg error, followed by its message code.
constexpr const char* LibraryErrorPrefix = "JPEG エラー #";
}  // namespace

JpegLibraryError::JpegLibraryError(int messageCode)
    : JpegError(LibraryErrorPrefix + std::to_string(messageCode)), FMessageCode(messageCode) {}

JpegTooLargeError::JpegTooLargeError(std::uint32_t width, std::uint32_t height)
    : JpegError("JPEG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is too large to decode (limit " +
                std::to_string(jpeg_limits::MaxDecodedBytes >> 20) + " MiB of pixels)") {}
