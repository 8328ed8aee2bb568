#pragma once
// The JPEG picture object of the picture pane, over libjpeg in two steps:
// - at load, the reply buffer's block is shared, not copied, and the header
//   is read up to the first scan (LoadJpeg); a bad header fails the load;
// - from the first paint on, the pane's copy decodes only the part the pane
//   can show, on a thread of its own (TPartDecode, DecodeJpegPart), and
//   draws the rows as they are finished; a larger pane decodes a larger part.
// A libjpeg error there is raised from the next paint, after the rows
// decoded before it (the rest black) have been drawn, so the pane's error box
// shows it once; later paints draw those rows and raise nothing.
// The pane's copy shares the compressed bytes (reference-counted) and copies
// any part already decoded. JPEG pictures are opaque.

#include "pictures/TPartDecode.h"
#include "pictures/jpeg/TJpegSource.h"
#include "platform/TGraphic.h"

#include <memory>
#include <optional>

class TJPEGImage : public TGraphic {
public:
  void LoadFromStream(TMemoryStream& stream) override;
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  std::unique_ptr<TGraphic> Clone() const override;

  // For tests: whether the decode of the part asked for has ended (also
  // after a failure), and the shared bytes.
  bool Decoded() const { return FPart && FPart->Finished(); }
  // The part decoded or being decoded (empty before the first paint).
  QSize DecodedPart() const { return FPart ? FPart->Part() : QSize(); }
  const std::optional<TJpegSource>& Source() const { return FSource; }

private:
  std::unique_ptr<TPartDecode> MakePartDecode();

  std::optional<TJpegSource> FSource;
  std::unique_ptr<TPartDecode> FPart;  // made by the first paint
};
