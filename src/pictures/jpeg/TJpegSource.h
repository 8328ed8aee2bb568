#pragma once
// The JPEG reader. A JPEG is read in two steps:
// - at load, LoadJpeg keeps the bytes in a shared, immutable buffer (the
//   reply's own block, or a copy of a span) and has libjpeg read the header up to the first scan (size, grey or colour,
//   progressive). A header that cannot be read that far, or a picture too
//   large to decode, fails here.
// - at the first paint, DecodeJpeg (JpegDecoder.h) decodes it completely.
// Copies of a TJpegSource share the bytes (the loaded picture object and the
// window's copy), so they are held once and decoded once, in the copy.

#include "pictures/jpeg/TJpegHeader.h"
#include "platform/TSharedBytes.h"

#include <cstdint>
#include <span>
#include <utility>

class TJpegSource {
public:
  TJpegSource(TSharedBytes bytes, TJpegHeader header) : FBytes(std::move(bytes)), FHeader(header) {}

  const TSharedBytes& Bytes() const { return FBytes; }
  const TJpegHeader& Header() const { return FHeader; }

private:
  TSharedBytes FBytes;
  TJpegHeader FHeader;
};

// Throws EJpegLibraryError ("JPEG エラー #<code>") or EJpegTooLarge.
// The first keeps `file`'s block; the second copies the span.
TJpegSource LoadJpeg(TSharedBytes file);
TJpegSource LoadJpeg(std::span<const std::uint8_t> file);
