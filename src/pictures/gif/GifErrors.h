#pragma once
// The ways a GIF load can fail. "Cut short" (the data ends inside a part that
// must be complete) is kept apart from "malformed" (the bytes are there but
// cannot mean a picture) and from "too large" (a picture we refuse to hold in
// memory). Each class fixes its own message here, so a caller or a test can
// tell kind and text apart.

#include "platform/Exception.h"

class EGifCutShort : public Exception {
public:
  static constexpr const char* Text = "The GIF data ends too soon";
  EGifCutShort() : Exception(Text) {}
};

class EGifMalformed : public Exception {
public:
  static constexpr const char* Text = "The GIF data is malformed";
  EGifMalformed() : Exception(Text) {}
};

class EGifLzwUndecodable : public Exception {
public:
  static constexpr const char* Text = "The GIF image data cannot be decoded";
  EGifLzwUndecodable() : Exception(Text) {}
};

class EGifTooLarge : public Exception {
public:
  static constexpr const char* Text = "The GIF picture is too large to decode";
  EGifTooLarge() : Exception(Text) {}
};
