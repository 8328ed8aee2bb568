#pragma once
// The first-paint decode of a loaded JPEG: at full size, to 24-bit colour
// (grey expanded, CMYK and YCCK converted), completely.
//
// Warnings, such as data that ends before the picture is complete, pass
// silently. A libjpeg error stops decoding but does not throw: the result
// keeps the rows decoded before it, the others black, and carries the error,
// so the caller can report it once and go on drawing what was decoded. When
// no row was decoded the pixels are empty: there is nothing to draw.

#include "pictures/jpeg/JpegErrors.h"
#include "pictures/jpeg/TJpegPixels.h"
#include "pictures/jpeg/TJpegSource.h"

#include <optional>

struct TJpegDecodeResult {
  TJpegPixels FPixels;
  std::optional<EJpegLibraryError> FError;
};

// Throws only on what is not libjpeg's error (e.g. std::bad_alloc).
TJpegDecodeResult DecodeJpeg(const TJpegSource& source);
