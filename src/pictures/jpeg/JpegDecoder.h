#pragma once
// The first-paint decode of a loaded JPEG: at full size, to 24-bit colour
// (grey expanded, CMYK and YCCK converted), completely.
//
// Warnings, such as data that ends before the picture is complete, pass
// silently. A libjpeg error stops decoding but does not throw: the result
// keeps the rows decoded before it, the others black, and carries the error,
// so the caller can report it once and go on drawing what was decoded. When
// no row was decoded the pixels are empty: there is nothing to draw.

#include "pictures/TRowSink.h"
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

// The picture pane's decode: only the sink's part (the top-left corner the
// pane can show), to 32-bit pixels, its rows reported as they are finished
// (TRowSink.h), the same pixels as DecodeJpeg gives for that corner. When the
// part is the whole picture it reads on to EOI. A libjpeg error throws
// EJpegLibraryError after the rows finished before it were reported; a stop
// request returns early, without a failure.
void DecodeJpegPart(const TJpegSource& source, TRowSink& sink);
