#pragma once
// The JPEG picture object of the picture pane, over libjpeg (the shared two
// steps are in TPartDecodedGraphic.h):
// - at load the header is read up to the first scan (LoadJpeg); a bad header
//   fails the load;
// - a libjpeg error in the part decode (DecodeJpegPart) is raised from the
//   next paint, after the rows decoded before it have been drawn and the
//   rest turned black, so the pane's error box shows it once; later paints
//   draw those rows and raise nothing.
// JPEG pictures are opaque.

#include "pictures/TPartDecodedGraphic.h"
#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegSource.h"

#include <utility>

struct TJpegPartDecoder {
  using TSource = TJpegSource;
  // Every pixel is opaque (alpha 255): the same word premultiplied or not.
  static constexpr TPartDecode::TKind Kind{.PremultiplyRows = false, .BlackenAfterFailure = true};
  static TSource Load(TSharedBytes bytes) { return LoadJpeg(std::move(bytes)); }
  static QSize Size(const TSource& source) {
    return QSize(static_cast<int>(source.Header().FWidth), static_cast<int>(source.Header().FHeight));
  }
  static void DecodePart(const TSource& source, TRowSink& sink) { DecodeJpegPart(source, sink); }
};

class TJPEGImage final : public TPartDecodedPicture<TJPEGImage, TJpegPartDecoder> {};
