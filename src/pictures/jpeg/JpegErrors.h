#pragma once
// The ways a JPEG load or decode fails.

#include "platform/Exception.h"

#include <cstdint>
#include <string>

// Base of every JPEG failure.
class JpegError : public Exception {
public:
  using Exception::Exception;
};

// libjpeg reported an error (its error_exit); the message carries libjpeg's
// message code, as the user sees it in the error box.
class JpegLibraryError : public JpegError {
public:
  explicit JpegLibraryError(int messageCode);
  int MessageCode() const { return FMessageCode; }

private:
  int FMessageCode;
};

// The decoded picture would exceed jpeg_limits::MaxDecodedBytes.
class JpegTooLargeError : public JpegError {
public:
  JpegTooLargeError(std::uint32_t width, std::uint32_t height);
};
