#include "platform/TScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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
  // after which the frame differs from the window's own rectangle.
  if (watched == FWindow && event->type() == QEvent::Move && !FFrameFitted && FWindow->isVisible() &&
      FWindow->frameGeometry() != FWindow->geometry()) {
    FFrameFitted = true;
    Fit(FWindow->frameGeometry());
  }
  return QObject::eventFilter(watched, event);
}

void TScreenFit::Fit(const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = FWindow->screen();
  if (!screen) return;
  const QPoint fitted = FitOnScreen(frame, screen->availableGeometry());
  if (fitted != frame.topLeft()) FWindow->move(fitted);
}
