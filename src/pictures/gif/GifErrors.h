#pragma once
// The ways a GIF load can fail. "Cut short" (the data ends inside a part that
// must be complete) is kept apart from "malformed" (the bytes are there but
// cannot mean a picture) and from "too large" (a picture we refuse to hold in
// memory). Each class fixes its own message here, so a caller or a test can
// tell kind and text apart.

#include "platform/Exception.h"

// Base of every GIF load failure.
class EGifError : public Exception {
public:
  using Exception::Exception;
};

class EGifCutShort : public EGifError {
public:
  EGifCutShort() : EGifError("The GIF data ends too soon") {}
};

class EGifMalformed : public EGifError {
public:
  EGifMalformed() : EGifError("The GIF data is malformed") {}
};

class EGifLzwUndecodable : public EGifError {
public:
  EGifLzwUndecodable() : EGifError("The GIF image data cannot be decoded") {}
};

class EGifTooLarge : public EGifError {
public:
  EGifTooLarge() : EGifError("The GIF picture is too large to decode") {}
};
