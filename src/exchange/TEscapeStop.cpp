#include "exchange/TEscapeStop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TEscapeStop::TEscapeStop(QWidget& window, std::function<bool()> stop)
    : QObject(&window), FWindow(window), FStop(std::move(stop)) {
  // A key a control leaves unaccepted goes on to its parents, up to the
  // window, where this filter sees it.
  window.installEventFilter(this);
}

void TEscapeStop::KeepOwnEscape(QWidget* control) { FOwnEscape.emplace_back(control); }

bool TEscapeStop::KeepsOwnEscape(const QWidget* focus) const {
  for (const QPointer<QWidget>& control : FOwnEscape)
    if (control && focus && (focus == control || control->isAncestorOf(focus))) return true;
  return false;
}

bool TEscapeStop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &FWindow || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (key->key() != Qt::Key_Escape || !plain) return false;
  if (KeepsOwnEscape(QApplication::focusWidget())) return false;
  return FStop && FStop();
}
