#pragma once
// The JPEG reader. A JPEG is read in two steps:
// - at load, LoadJpeg copies the bytes into a shared, immutable buffer and
//   has libjpeg read the header up to the first scan (size, grey or colour,
//   progressive). A header that cannot be read that far, or a picture too
//   large to decode, fails here.
// - at the first paint, DecodeJpeg (JpegDecoder.h) decodes it completely.
// Copies of a TJpegSource share the bytes (the loaded picture object and the
// window's copy), so they are held once and decoded once, in the copy.

#include "pictures/jpeg/TJpegHeader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TJpegSource {
public:
  using TSharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  TJpegSource(TSharedBytes bytes, TJpegHeader header) : FBytes(std::move(bytes)), FHeader(header) {}

  const TSharedBytes& Bytes() const { return FBytes; }
  const TJpegHeader& Header() const { return FHeader; }

private:
  TSharedBytes FBytes;
  TJpegHeader FHeader;
};

// Throws EJpegLibraryError ("JPEG エラー #<code>") or EJpegTooLarge.
TJpegSource LoadJpeg(std::span<const std::uint8_t> file);
