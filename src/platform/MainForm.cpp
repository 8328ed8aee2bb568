#include "platform/MainForm.h"

#include <QPointer>
#include <QWidget>

namespace {
// Guarded by being touched on the interface thread only.
QPointer<QWidget>& MainFormPointer() {
  static QPointer<QWidget> mainForm;
  return mainForm;
}
}  // namespace

QWidget* MainForm() { return MainFormPointer().data(); }

void NoteWindowShown(QWidget* window) {
  if (MainFormPointer() || !window || !window->isWindow() || window->windowType() != Qt::Window) return;
  MainFormPointer() = window;
}
