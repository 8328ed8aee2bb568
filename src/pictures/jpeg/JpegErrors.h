#pragma once
// The ways a JPEG load or decode fails.

#include "platform/Exception.h"

#include <cstdint>
#include <string>

// Base of every JPEG failure.
class EJpegError : public Exception {
public:
  using Exception::Exception;
};

// libjpeg reported an error (its error_exit); the message carries libjpeg's
// message code, as the user sees it in the error box.
class EJpegLibraryError : public EJpegError {
public:
  explicit EJpegLibraryError(int messageCode);
  int MessageCode() const { return FMessageCode; }

private:
  int FMessageCode;
};

// The decoded picture would exceed JpegLimits::MaxDecodedBytes.
class EJpegTooLarge : public EJpegError {
public:
  EJpegTooLarge(std::uint32_t width, std::uint32_t height);
};
