#pragma once
// The picture base class: a picture object that a reader fills from a byte
// stream and the picture pane draws. A picture that changes by itself (an
// animation) tells its holder through the change callback, on the interface
// thread, so the pane repaints from it.

#include "platform/TObject.h"

#include <functional>
#include <memory>
#include <utility>

class QImage;
class QPainter;
class QPoint;
class TMemoryStream;

class TGraphic : public TObject {
public:
  // Reads the picture from the stream's current position; raises on failure.
  virtual void LoadFromStream(TMemoryStream& stream) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // True when a loaded picture has nothing to draw (a GIF without frames).
  virtual bool Empty() const { return false; }
  // Draws at natural size with the top-left corner at `origin`. May raise
  // (a picture decoded only at its first paint).
  virtual void Draw(QPainter& painter, const QPoint& origin) = 0;
  // The whole picture at natural size, as the pane would show it all, for
  // the clipboard; a null image when there is none. Runs on the calling
  // thread, so a picture decoded only in parts is decoded whole here.
  virtual QImage WholePicture() const = 0;
  // The pane's own copy; it may share immutable data with this one. The copy
  // has no change callback.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  // Interface thread only; an empty callback removes it.
  void SetOnChange(std::function<void()> onChange) { FOnChange = std::move(onChange); }

protected:
  void Changed() {
    if (FOnChange) FOnChange();
  }

private:
  std::function<void()> FOnChange;
};
