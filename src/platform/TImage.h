#pragma once
// The picture pane: draws its picture at natural size at its top-left corner,
// no scaling or centring, cut off at its edges; where the picture does not
// cover it, or is transparent, the page's background shows. A failure while
// painting goes to the standard error box, after the paint has ended.

#include "platform/TPicture.h"

#include <QWidget>

class TImage : public QWidget {
public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TPicture FPicture;
};
