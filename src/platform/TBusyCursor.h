#pragma once
// The busy pointer: the arrow with a small hourglass, shown over the whole
// application while work goes on in the background. It says "busy" without
// taking the program away from the user, as the hourglass alone would.
// Interface thread only. Qt's override cursors stack, so each one set must be
// restored exactly once; this object keeps to that, also when it goes while
// shown.

#include <QCursor>
#include <QGuiApplication>

class TBusyCursor {
public:
  TBusyCursor() = default;
  ~TBusyCursor() { Show(false); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

  void Show(bool busy) {
    if (busy == FShown) return;
    if (busy)
      QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
      QGuiApplication::restoreOverrideCursor();
    FShown = busy;
  }
  bool Shown() const { return FShown; }

private:
  bool FShown = false;
};
