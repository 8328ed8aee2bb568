#include "pictures/jpeg/JpegErrors.h"

#include "pictures/jpeg/JpegLimits.h"

namespace {
// The text the user sees for a libjpeg error, followed by its message code.
constexpr const char* LibraryErrorPrefix = "JPEG エラー #";
}  // namespace

EJpegLibraryError::EJpegLibraryError(int messageCode)
    : EJpegError(LibraryErrorPrefix + std::to_string(messageCode)), FMessageCode(messageCode) {}

EJpegTooLarge::EJpegTooLarge(std::uint32_t width, std::uint32_t height)
    : EJpegError("JPEG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is too large to decode (limit " +
                std::to_string(JpegLimits::MaxDecodedBytes >> 20) + " MiB of pixels)") {}
