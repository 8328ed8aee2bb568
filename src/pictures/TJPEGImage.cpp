/*
 * Keeps the compressed picture and leaves the drawing to a part decode made when first needed, so
 * the size is known before any pixel exists and is 0 by 0 while nothing is loaded.
 */
#include "pictures/TJPEGImage.h"

#include "pictures/StreamBytes.h"
#include "pictures/jpeg/JpegDecoder.h"

#include <QPainter>

void TJPEGImage::LoadFromStream(TMemoryStream& stream) {
  // Joins the old decode first, so none of its rows arrive after the load.
  FPart.reset();
  FSource = LoadJpeg(ShareRemainingBytes(stream));
}

int TJPEGImage::Width() const { return FSource ? static_cast<int>(FSource->Header().FWidth) : 0; }
int TJPEGImage::Height() const { return FSource ? static_cast<int>(FSource->Header().FHeight) : 0; }

std::unique_ptr<TPartDecode> TJPEGImage::MakePartDecode() {
  // Every pixel is opaque (alpha 255): the same word premultiplied or not.
  const TPartDecode::TKind kind{.PremultiplyRows = false, .BlackenAfterFailure = true};
  return std::make_unique<TPartDecode>(
      QSize(Width(), Height()), kind, [source = *FSource](TRowSink& sink) { DecodeJpegPart(source, sink); },
      [this] { Changed(); });
}

void TJPEGImage::Draw(QPainter& painter, const QPoint& origin) {
  if (!FSource) return;
  if (!FPart) FPart = MakePartDecode();
  FPart->Draw(painter, origin);
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->FSource = FSource;  // shares the compressed bytes
  if (FPart && FPart->Finished()) {
    // Made by the copy, so that its repaint calls go to the copy; an unfinished decode is not
    // carried over.
    copy->FPart = copy->MakePartDecode();
    copy->FPart->CopyFinished(*FPart);
  }
  return copy;
}
