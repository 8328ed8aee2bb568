#include "pictures/TPNGObject.h"

#include "pictures/StreamBytes.h"
#include "pictures/png/PngReader.h"

#include <QPainter>

void TPNGObject::LoadFromStream(TMemoryStream& stream) {
  Share(std::make_shared<const TPngPicture>(ReadPng(TakeRemainingBytes(stream))));
}

int TPNGObject::Width() const { return FPicture ? static_cast<int>(FPicture->FWidth) : 0; }
int TPNGObject::Height() const { return FPicture ? static_cast<int>(FPicture->FHeight) : 0; }

void TPNGObject::Share(std::shared_ptr<const TPngPicture> picture) {
  FPicture = std::move(picture);
  FImage = QImage();
  if (!FPicture || FPicture->FPixels.empty()) return;
  // Read-only view: drawing never writes to it, so it never detaches into a
  // copy of what may be a large picture.
  FImage = QImage(reinterpret_cast<const uchar*>(FPicture->FPixels.data()), static_cast<int>(FPicture->FWidth),
                  static_cast<int>(FPicture->FHeight), static_cast<qsizetype>(FPicture->FWidth) * 4,
                  QImage::Format_ARGB32);
}

void TPNGObject::Draw(QPainter& painter, const QPoint& origin) {
  if (!FImage.isNull()) painter.drawImage(origin, FImage);
}

std::unique_ptr<TGraphic> TPNGObject::Clone() const {
  auto copy = std::make_unique<TPNGObject>();
  copy->Share(FPicture);
  return copy;
}
