#include "platform/TImage.h"

#include "platform/ErrorBox.h"

#include <QPainter>
#include <QTimer>

TImage::TImage(QWidget* parent) : QWidget(parent), FPicture([this] { update(); }) {
  // No background of its own: the page shows through.
  setAttribute(Qt::WA_NoSystemBackground, false);
  setAutoFillBackground(false);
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
