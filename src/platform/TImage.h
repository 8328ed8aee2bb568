#pragma once
// The picture pane: draws its picture at natural size at its top-left corner,
// no centring, cut off at its edges; where the picture does not cover it, or
// is transparent, the page's background shows. With "fit in pane" on, a
// picture larger than the pane is scaled down, proportions kept and smoothed,
// to the largest size that shows it whole; a smaller one stays at natural
// size. A failure while painting goes to the standard error box, after the
// paint has ended.
// To a screen reader it is a graphic whose name tells whether it holds a
// picture and of what size.

#include "platform/TPicture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class TImage : public QWidget {
public:
  // What the pane shows of its picture: the picture's natural size, the part
  // of it on show (in the picture's own pixels) and the size that part takes
  // on the screen. All empty without a picture.
  struct TShownPart {
    QSize Natural;
    QRect Region;
    QSize Shown;
    bool operator==(const TShownPart&) const = default;
  };

  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return FPicture; }

  // The pane's accessible name: `withPicture` with %1 and %2 standing for the
  // picture's width and height, or `withoutPicture`.
  void SetAccessibleNames(const QString& withPicture, const QString& withoutPicture);

  // Off by default; kept for the pane's life, whatever pictures come.
  void SetFitInPane(bool fit);
  bool FitInPane() const { return FFitInPane; }

  TShownPart ShownPart() const;
  // Called on the interface thread whenever ShownPart() has changed (a new
  // picture, the pane resized, fit switched).
  std::function<void()> OnShownPartChanged;

  // Puts the whole picture on the clipboard as image/png; false when the
  // pane holds no picture to copy.
  bool CopyToClipboard() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void PictureChanged();
  void UpdateAccessibleName();
  void ReportShownPart();
  bool Scaled() const;
  void DrawScaled(QPainter& painter, TGraphic& graphic);

  TPicture FPicture;
  QString FNameWithPicture;
  QString FNameWithoutPicture;
  bool FFitInPane = false;
  // The scaled picture drawn while fitting, made again after any change of
  // the picture (a decoded row, a frame) or of the shown size.
  QImage FScaled;
  bool FScaledStale = true;
  TShownPart FLastShownPart;
};
