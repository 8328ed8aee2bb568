#pragma once
// The ways a PNG load fails. Each is its own class with its message fixed
// here, so a caller or a test can tell "the data stopped early" from "the
// data is wrong" from "too large".

#include "platform/Exception.h"

#include <cstdint>
#include <string>

// Base of every PNG load failure.
class EPngError : public Exception {
public:
  using Exception::Exception;
};

// The data is not a PNG we accept; the message is libpng's own.
class EPngMalformed : public EPngError {
public:
  explicit EPngMalformed(const std::string& libpngMessage) : EPngError(libpngMessage) {}
};

// The data ended before IEND.
class EPngCutShort : public EPngError {
public:
  EPngCutShort() : EPngError("PNG data ends before IEND") {}
};

// The decoded picture would exceed PngLimits::MaxDecodedBytes.
class EPngTooLarge : public EPngError {
public:
  EPngTooLarge(std::uint32_t width, std::uint32_t height);
};
