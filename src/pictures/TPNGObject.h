#pragma once
// The PNG picture object of the picture pane (the shared two steps are in
// TPartDecodedGraphic.h):
// - at load the header is read and every chunk is checked up to IEND
//   (LoadPng), all CRCs but those of the image data included; a failure
//   fails the load;
// - the part decode (DecodePngPart) gives ARGB not premultiplied, so tRNS
//   and alpha channels blend over whatever the pane shows beneath.
// Damage inside the compressed data, and a bad CRC on an IDAT chunk, are
// found only by that decode: raised from the next paint, once, and the rows
// decoded before it stay.

#include "pictures/TPartDecodedGraphic.h"
#include "pictures/png/PngReader.h"

#include <utility>

struct TPngPartDecoder {
  using TSource = TPngSource;
  static constexpr TPartDecode::TKind Kind{.PremultiplyRows = true, .BlackenAfterFailure = false};
  static TSource Load(TSharedBytes bytes) { return LoadPng(std::move(bytes)); }
  static QSize Size(const TSource& source) {
    return QSize(static_cast<int>(source.Width()), static_cast<int>(source.Height()));
  }
  static void DecodePart(const TSource& source, TRowSink& sink) { DecodePngPart(source, sink); }
};

class TPNGObject final : public TPartDecodedPicture<TPNGObject, TPngPartDecoder> {};
