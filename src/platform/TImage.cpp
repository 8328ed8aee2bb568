#include "platform/TImage.h"

#include "platform/AccessibleFactory.h"
#include "platform/ErrorBox.h"

#include <QAccessibleWidget>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

constexpr char PngMimeType[] = "image/png";
constexpr char PngFormat[] = "PNG";

// Qt sees a plain widget, which it reports as a client area ("filler").
QAccessibleInterface* PicturePaneAccessible(const QString&, QObject* object) {
  if (auto* pane = dynamic_cast<TImage*>(object)) return new QAccessibleWidget(pane, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent), FPicture([this] { PictureChanged(); }) {
  InstallAccessibleFactory(&PicturePaneAccessible);
  // No background of its own: the page shows through.
  setAttribute(Qt::WA_NoSystemBackground, false);
  setAutoFillBackground(false);
}

void TImage::PictureChanged() {
  FScaledStale = true;
  update();
  UpdateAccessibleName();
  ReportShownPart();
}

void TImage::SetAccessibleNames(const QString& withPicture, const QString& withoutPicture) {
  FNameWithPicture = withPicture;
  FNameWithoutPicture = withoutPicture;
  UpdateAccessibleName();
}

void TImage::UpdateAccessibleName() {
  const TGraphic* graphic = FPicture.Graphic();
  const QString name = graphic && !FNameWithPicture.isEmpty() ? FNameWithPicture.arg(graphic->Width()).arg(graphic->Height()) : FNameWithoutPicture;
  // An animation calls in for every frame: only a new name is news.
  if (name != accessibleName()) setAccessibleName(name);
}

void TImage::SetFitInPane(bool fit) {
  if (fit == FFitInPane) return;
  FFitInPane = fit;
  FScaled = QImage();
  FScaledStale = true;
  update();
  ReportShownPart();
}

TImage::TShownPart TImage::ShownPart() const {
  const TGraphic* graphic = FPicture.Graphic();
  if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0) return {};
  const QSize natural(graphic->Width(), graphic->Height());
  if (Scaled()) {
    return {natural, QRect(QPoint(0, 0), natural), natural.scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1))};
  }
  const QSize visible = natural.boundedTo(size().expandedTo(QSize(0, 0)));
  return {natural, QRect(QPoint(0, 0), visible), visible};
}

void TImage::ReportShownPart() {
  const TShownPart now = ShownPart();
  if (now == FLastShownPart) return;
  FLastShownPart = now;
  if (OnShownPartChanged) OnShownPartChanged();
}

bool TImage::Scaled() const {
  const TGraphic* graphic = FPicture.Graphic();
  return FFitInPane && graphic && !size().isEmpty() && (graphic->Width() > width() || graphic->Height() > height());
}

bool TImage::CopyToClipboard() const {
  const TGraphic* graphic = FPicture.Graphic();
  if (!graphic) return false;
  const QImage whole = graphic->WholePicture();
  if (whole.isNull()) return false;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!whole.save(&buffer, PngFormat)) return false;
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QString::fromLatin1(PngMimeType), png);
  QGuiApplication::clipboard()->setMimeData(mime.release());  // the clipboard owns it
  return true;
}

void TImage::DrawScaled(QPainter& painter, TGraphic& graphic) {
  const QSize shown = ShownPart().Shown;
  if (FScaledStale || FScaled.size() != shown) {
    // The picture drawn whole at natural size, then scaled down by area
    // averaging: a plain smooth transform samples too few source pixels at
    // large reductions and shimmers.
    QImage natural(graphic.Width(), graphic.Height(), QImage::Format_ARGB32_Premultiplied);
    if (natural.isNull()) return;  // no memory for it
    natural.fill(Qt::transparent);
    // A decode's failure comes after the rows decoded before it were drawn:
    // they are shown scaled like the rest, then the failure goes on.
    std::exception_ptr failure;
    {
      QPainter whole(&natural);
      try {
        graphic.Draw(whole, QPoint(0, 0));
      } catch (...) {
        failure = std::current_exception();
      }
    }
    FScaled = natural.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FScaledStale = false;
    painter.drawImage(QPoint(0, 0), FScaled);
    if (failure) std::rethrow_exception(failure);
    return;
  }
  painter.drawImage(QPoint(0, 0), FScaled);
}

void TImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ReportShownPart();
}

void TImage::paintEvent(QPaintEvent*) {
  TGraphic* graphic = FPicture.Graphic();
  if (!graphic) return;
  try {
    QPainter painter(this);
    painter.setClipRect(rect());
    if (Scaled())
      DrawScaled(painter, *graphic);
    else
      graphic->Draw(painter, QPoint(0, 0));
  } catch (...) {
    // A modal box must not open inside a paint: show it once the paint is over.
    QTimer::singleShot(0, [error = std::current_exception()] { ShowException(error); });
  }
}
