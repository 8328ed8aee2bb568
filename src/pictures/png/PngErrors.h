#pragma once
// The ways a PNG load fails. Each is its own class so a caller or a test can
// tell "the data stopped early" from "the data is wrong" from "too large".

#include "platform/Exception.h"

#include <cstdint>
#include <string>

// Base of every PNG load failure.
class PngError : public Exception {
public:
  using Exception::Exception;
};

// The data is not a PNG we accept; the message is libpng's own.
class PngMalformedError : public PngError {
public:
  explicit PngMalformedError(const std::string& libpngMessage) : PngError(libpngMessage) {}
};

// The data ended before IEND.
class PngCutShortError : public PngError {
public:
  PngCutShortError();
};

// The decoded picture would exceed png_limits::MaxDecodedBytes.
class PngTooLargeError : public PngError {
public:
  PngTooLargeError(std::uint32_t width, std::uint32_t height);
};
