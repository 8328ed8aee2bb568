#pragma once
// Escape as the keyboard's Stop: an Escape that no control of the window
// took for itself (the URL field, the buttons, the panes and the tabs take
// none) asks to stop. The controls that have an Escape of their own keep it:
// the grid (its cell editor undoes an edit with it) and the find bars (they
// close with it), also where such a control would let an Escape go by.
// Interface thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

class TEscapeStop : public QObject {
public:
  // Watches the key presses that reach `window`; `stop` tells whether it
  // stopped anything (an Escape that stopped nothing goes on as before).
  TEscapeStop(QWidget& window, std::function<bool()> stop);

  // Escape within `control` is the control's own.
  void KeepOwnEscape(QWidget* control);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool KeepsOwnEscape(const QWidget* focus) const;

  QWidget& FWindow;
  std::function<bool()> FStop;
  std::vector<QPointer<QWidget>> FOwnEscape;
};
