#include "platform/TImage.h"

#include "platform/AccessibleFactory.h"
#include "platform/ErrorBox.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>

namespace {

// Qt sees a plain widget, which it reports as a client area ("filler").
QAccessibleInterface* PicturePaneAccessible(const QString&, QObject* object) {
  if (auto* pane = dynamic_cast<TImage*>(object)) return new QAccessibleWidget(pane, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

TImage::TImage(QWidget* parent)
    : QWidget(parent), FPicture([this] {
        update();
        UpdateAccessibleName();
      }) {
  InstallAccessibleFactory(&PicturePaneAccessible);
  // No background of its own: the page shows through.
  setAttribute(Qt::WA_NoSystemBackground, false);
  setAutoFillBackground(false);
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

void TImage::paintEvent(QPaintEvent*) {
  TGraphic* graphic = FPicture.Graphic();
  if (!graphic) return;
  try {
    QPainter painter(this);
    painter.setClipRect(rect());
    graphic->Draw(painter, QPoint(0, 0));
  } catch (...) {
    // A modal box must not open inside a paint: show it once the paint is over.
    QTimer::singleShot(0, [error = std::current_exception()] { ShowException(error); });
  }
}
