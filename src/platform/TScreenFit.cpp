#include "platform/TScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Logical pixels added at the far edges when rounding can push the frame out.
constexpr int FractionalScaleSlack = 2;
}  // namespace

TScreenFit::TScreenFit(QWidget* window) : QObject(window), FWindow(window) {
  window->installEventFilter(this);
  Fit(QRect(window->pos(), window->size()));
}

QPoint TScreenFit::FitOnScreen(const QRect& frame, const QRect& available) {
  const auto axis = [](int pos, int extent, int areaStart, int areaExtent) {
    // Past the far edge first, so that a frame too large ends at the near one.
    pos = std::min(pos, areaStart + areaExtent - extent);
    return std::max(pos, areaStart);
  };
  return {axis(frame.x(), frame.width(), available.x(), available.width()),
          axis(frame.y(), frame.height(), available.y(), available.height())};
}

bool TScreenFit::eventFilter(QObject* watched, QEvent* event) {
  // The window manager's reparenting arrives as a move of the client area,
  // after which the frame differs from the window's own rectangle. Its
  // extents may come in more than one step: each new frame is fitted again.
  // A move or resize by the user keeps the frame as it is, and the window
  // where the user put it.
  if (watched == FWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      FWindow->isVisible()) {
    const QRect frame = FWindow->frameGeometry();
    const QRect client = FWindow->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (!margins.isNull() && margins != FFittedMargins) {
      FFittedMargins = margins;
      Fit(frame);
    }
  }
  return QObject::eventFilter(watched, event);
}

void TScreenFit::Fit(const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = FWindow->screen();
  if (!screen) return;
  // At a fractional scale factor the frame's position, size and extents are
  // each rounded to whole logical pixels, and the frame on screen can end a
  // pixel or two further out than its logical rectangle says.
  const qreal ratio = screen->devicePixelRatio();
  const int slack = ratio == std::floor(ratio) ? 0 : FractionalScaleSlack;
  const QRect counted = frame.adjusted(0, 0, slack, slack);
  const QPoint fitted = FitOnScreen(counted, screen->availableGeometry());
  if (fitted != frame.topLeft()) FWindow->move(fitted);
}
