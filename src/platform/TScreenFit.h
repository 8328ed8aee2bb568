#pragma once
// Keeps a top-level window on its screen at start: a window placed at a fixed
// design position stays there when it fits on the screen's available area,
// and otherwise moves just enough to lie wholly on it (at a large scale
// factor or on a small screen the design position leaves it partly off).
//
// The frame that a window manager draws around the window is known only
// once the window is shown and reparented: the fit is made at installation
// with the window's own size, and again whenever the frame's extents change
// (first when the frame appears). Moving or resizing the window leaves them
// as they are, so after that the user places the window where they like.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

class TScreenFit : public QObject {
public:
  // Installs itself on `window`, which owns it, and fits it now.
  explicit TScreenFit(QWidget* window);

  // Where `frame` (outer position and size) goes to lie within `available`:
  // unchanged when it does; else moved the least distance that makes it, and
  // a frame larger than the area keeps its top or left edge on the area.
  static QPoint FitOnScreen(const QRect& frame, const QRect& available);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Fit(const QRect& frame);

  QWidget* FWindow;
  // The frame extents last fitted; none until the window manager framed it.
  QMargins FFittedMargins;
};
