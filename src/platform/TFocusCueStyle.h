#pragma once
// A dotted focus rectangle inside a push button that has the focus, over the
// application's own style. Where the style draws the focus and the default
// button alike (Fusion's highlighted outline does both), the default button
// with the focus looks exactly as without it, and a keyboard user cannot
// see that the focus is there; the dotted rectangle tells the two apart.
// Set on each button (QWidget::setStyle); the window that holds the buttons
// owns it.

#include <QProxyStyle>

class TFocusCueStyle : public QProxyStyle {
public:
  explicit TFocusCueStyle(QObject* owner);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};
