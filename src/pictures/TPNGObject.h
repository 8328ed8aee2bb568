#pragma once
// The PNG picture object of the picture pane, in two steps:
// - at load, the reply buffer's block is shared, not copied, the header is
//   read and every chunk is checked up to IEND (LoadPng), all CRCs but those
//   of the image data included; a failure fails the load;
// - from the first paint on, the pane's copy decodes only the part the pane
//   can show, on a thread of its own (TPartDecode, DecodePngPart), to ARGB,
//   so tRNS and alpha channels blend over whatever the pane shows beneath;
//   a larger pane decodes a larger part.
// Damage inside the compressed data, and a bad CRC on an IDAT chunk, are
// found only by that decode: raised from the next paint, once, and the rows
// decoded before it stay.
// The pane's copy shares the bytes and copies any part already decoded.

#include "pictures/TPartDecode.h"
#include "pictures/png/PngReader.h"
#include "platform/TGraphic.h"

#include <memory>
#include <optional>

class TPNGObject : public TGraphic {
public:
  void LoadFromStream(TMemoryStream& stream) override;
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  std::unique_ptr<TGraphic> Clone() const override;

  // For tests: whether the decode of the part asked for has ended, and the
  // shared bytes.
  bool Decoded() const { return FPart && FPart->Finished(); }
  // The part decoded or being decoded (empty before the first paint).
  QSize DecodedPart() const { return FPart ? FPart->Part() : QSize(); }
  const std::optional<TPngSource>& Source() const { return FSource; }

private:
  std::unique_ptr<TPartDecode> MakePartDecode();

  std::optional<TPngSource> FSource;
  std::unique_ptr<TPartDecode> FPart;  // made by the first paint
};
