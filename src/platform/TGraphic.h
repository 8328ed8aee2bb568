#pragma once
// The picture base class: a picture object that a reader fills from a byte
// stream and the picture pane draws.

#include "platform/TObject.h"

#include <memory>

class QPainter;
class QPoint;
class TMemoryStream;

class TGraphic : public TObject {
public:
  // Reads the picture from the stream's current position; raises on failure.
  virtual void LoadFromStream(TMemoryStream& stream) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws at natural size with the top-left corner at `origin`. May raise
  // (a picture decoded only at its first paint).
  virtual void Draw(QPainter& painter, const QPoint& origin) = 0;
  // The pane's own copy; it may share immutable data with this one.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
};
