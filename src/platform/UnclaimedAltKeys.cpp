#include "platform/UnclaimedAltKeys.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool TakesTypedText(const QObject* receiver) {
  if (const auto* line = qobject_cast<const QLineEdit*>(receiver)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(receiver)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(receiver)) return !rich->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(receiver) != nullptr;
}

}  // namespace

bool IsUnclaimedAltCharacter(const QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers held = key->modifiers();
  // Ctrl+Alt is AltGr on some keyboards and types its character there.
  if (!(held & Qt::AltModifier) || (held & Qt::ControlModifier)) return false;
  const QString text = key->text();
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  return TakesTypedText(receiver);
}
