#include "platform/TFocusCueStyle.h"

#include <QPainter>
#include <QPen>
#include <QStyleOption>

TFocusCueStyle::TFocusCueStyle(QObject* owner) {
  // Without a base of its own the proxy draws with the application's style,
  // which it does not own.
  setParent(owner);
}

void TFocusCueStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  const QRect cue = subElementRect(SE_PushButtonFocusRect, option, widget);
  painter->save();
  painter->setPen(QPen(option->palette.buttonText().color(), 1, Qt::DotLine));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(cue.adjusted(0, 0, -1, -1));
  painter->restore();
}
