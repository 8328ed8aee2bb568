#pragma once
// The picture pane: draws its picture at natural size at its top-left corner,
// no scaling or centring, cut off at its edges; where the picture does not
// cover it, or is transparent, the page's background shows. A failure while
// painting goes to the standard error box, after the paint has ended.
// To a screen reader it is a graphic whose name tells whether it holds a
// picture and of what size.

#include "platform/TPicture.h"

#include <QString>
#include <QWidget>

class TImage : public QWidget {
public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return FPicture; }

  // The pane's accessible name: `withPicture` with %1 and %2 standing for the
  // picture's width and height, or `withoutPicture`.
  void SetAccessibleNames(const QString& withPicture, const QString& withoutPicture);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void UpdateAccessibleName();

  TPicture FPicture;
  QString FNameWithPicture;
  QString FNameWithoutPicture;
};
