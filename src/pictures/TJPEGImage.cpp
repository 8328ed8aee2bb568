#include "pictures/TJPEGImage.h"

#include "pictures/StreamBytes.h"
#include "pictures/jpeg/JpegDecoder.h"

#include <QPainter>

#include <cstring>

void TJPEGImage::LoadFromStream(TMemoryStream& stream) {
  FSource = LoadJpeg(TakeRemainingBytes(stream));
  FDecodeDone = false;
  TakePixels(TJpegPixels());
}

int TJPEGImage::Width() const { return FSource ? static_cast<int>(FSource->Header().FWidth) : 0; }
int TJPEGImage::Height() const { return FSource ? static_cast<int>(FSource->Header().FHeight) : 0; }

void TJPEGImage::TakePixels(TJpegPixels pixels) {
  FPixels = std::move(pixels);
  FImage = QImage();
  if (FPixels.Empty()) return;
  FImage = QImage(FPixels.Data(), static_cast<int>(FPixels.Width()), static_cast<int>(FPixels.Height()),
                  static_cast<qsizetype>(FPixels.RowStride()), QImage::Format_RGB888);
}

void TJPEGImage::Draw(QPainter& painter, const QPoint& origin) {
  if (!FSource) return;
  std::optional<EJpegLibraryError> failure;
  if (!FDecodeDone) {
    // Set first: a decode that throws (out of memory) is not tried again at
    // every paint, which would show its box again and again.
    FDecodeDone = true;
    TJpegDecodeResult result = DecodeJpeg(*FSource);
    TakePixels(std::move(result.FPixels));
    failure = std::move(result.FError);
  }
  if (!FImage.isNull()) painter.drawImage(origin, FImage);
  if (failure) throw *failure;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->FSource = FSource;  // shares the compressed bytes
  copy->FDecodeDone = FDecodeDone;
  if (!FPixels.Empty()) {
    TJpegPixels pixels(FPixels.Width(), FPixels.Height());
    std::memcpy(pixels.Row(0), FPixels.Data(), FPixels.RowStride() * FPixels.Height());
    copy->TakePixels(std::move(pixels));
  }
  return copy;
}
