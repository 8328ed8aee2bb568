#include "pictures/TPartDecodedGraphic.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// The rows of the whole picture, decoded on the calling thread, straight into
// the image that is handed out.
class TWholeImageSink final : public TRowSink {
public:
  explicit TWholeImageSink(QImage& image) : FImage(image) {}
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(FImage.width()); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(FImage.height()); }
  std::uint32_t* Row(std::uint32_t y) override { return reinterpret_cast<std::uint32_t*>(FImage.scanLine(static_cast<int>(y))); }
  void RowsFinished(std::uint32_t count) override { FFinished = count; }
  bool StopRequested() const override { return false; }
  std::uint32_t Finished() const { return FFinished; }

private:
  QImage& FImage;
  std::uint32_t FFinished = 0;
};

}  // namespace

void TPartDecodedGraphic::Forget() {
  FPart.reset();
  FSize = QSize();
}

std::unique_ptr<TPartDecode> TPartDecodedGraphic::MakePartDecode() {
  return std::make_unique<TPartDecode>(FSize, FKind, PartDecoder(), [this] { Changed(); });
}

void TPartDecodedGraphic::Draw(QPainter& painter, const QPoint& origin) {
  if (!HasSource()) return;
  if (!FPart) FPart = MakePartDecode();
  FPart->Draw(painter, origin);
}

void TPartDecodedGraphic::CopyShownInto(TPartDecodedGraphic& copy) const {
  copy.FSize = FSize;
  if (FPart && FPart->Finished()) {
    copy.FPart = copy.MakePartDecode();
    copy.FPart->CopyFinished(*FPart);
  }
}

QImage TPartDecodedGraphic::WholePicture() const {
  if (!HasSource() || FSize.isEmpty()) return {};
  // The decoders give alpha not premultiplied, as QImage's plain ARGB32 holds it.
  QImage image(FSize, QImage::Format_ARGB32);
  if (image.isNull()) return {};  // no memory for it
  TWholeImageSink sink(image);
  try {
    PartDecoder()(sink);
  } catch (...) {
    // Copied as the pane shows it: the rows decoded before the failure, and
    // below them black (JPEG) or nothing (PNG).
    const std::uint32_t fill = FKind.UndecodedPixel(sink.Finished());
    for (int y = static_cast<int>(sink.Finished()); y < image.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      std::fill(row, row + image.width(), fill);
    }
  }
  return image;
}
