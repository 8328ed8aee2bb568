#pragma once
// The JPEG picture object of the picture pane, over libjpeg in two steps:
// - at load, the bytes go into a shared, immutable buffer and the header is
//   read up to the first scan (LoadJpeg); a bad header fails the load;
// - at the first paint, the pane's copy decodes the picture completely to
//   24-bit colour (DecodeJpeg) and keeps the rows; later paints draw them.
// A libjpeg error at that decode is raised from that first paint, after the
// rows decoded before it (the rest black) have been drawn, so the pane's
// error box shows it once; later paints draw those rows and raise nothing.
// The pane's copy shares the compressed bytes (reference-counted) and copies
// any rows already decoded. JPEG pictures are opaque.

#include "pictures/jpeg/TJpegPixels.h"
#include "pictures/jpeg/TJpegSource.h"
#include "platform/TGraphic.h"

#include <QImage>

#include <memory>
#include <optional>

class TJPEGImage : public TGraphic {
public:
  void LoadFromStream(TMemoryStream& stream) override;
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  std::unique_ptr<TGraphic> Clone() const override;

  // For tests: whether the first-paint decode has run, and the shared bytes.
  bool Decoded() const { return FDecodeDone; }
  const std::optional<TJpegSource>& Source() const { return FSource; }

private:
  void TakePixels(TJpegPixels pixels);

  std::optional<TJpegSource> FSource;
  bool FDecodeDone = false;  // also after a decode that failed
  TJpegPixels FPixels;
  QImage FImage;  // a view of FPixels
};
