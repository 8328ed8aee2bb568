#pragma once
// The PNG picture object of the picture pane: the whole file is decoded at
// load (ReadPng) to non-premultiplied ARGB, so tRNS and alpha channels blend
// over whatever the pane shows beneath when drawn. The pane's copy shares
// the decoded, immutable pixels.

#include "pictures/png/TPngPicture.h"
#include "platform/TGraphic.h"

#include <QImage>

#include <memory>

class TPNGObject : public TGraphic {
public:
  void LoadFromStream(TMemoryStream& stream) override;
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  std::unique_ptr<TGraphic> Clone() const override;

private:
  void Share(std::shared_ptr<const TPngPicture> picture);

  std::shared_ptr<const TPngPicture> FPicture;
  QImage FImage;  // a view of FPicture's pixels
};
