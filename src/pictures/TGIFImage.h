#pragma once
// The GIF picture object of the picture pane: the whole file is decoded at
// load (ReadGif). A picture of one frame is composed once and drawn; one of
// several frames animates from the first time the pane draws it.
//
// Animation, and who touches what:
// - The painter thread (TGifAnimator) only times the frames. For each frame
//   it has DrawFrame run on the interface thread through the delivery
//   facility and waits until it has run.
// - The canvas (TGifCanvas) is the picture's off-screen copy; FOffscreen is a
//   QImage over its pixels. It covers only what the pane can show of the
//   frames' region: the painter's device, seen from the picture's origin,
//   rounded up to GifViewportStep so that dragging a window edge rebuilds it
//   a few times rather than at every paint. Each frame composes only the
//   rectangles it changes. Both are touched on the interface thread only: by
//   Draw and by the delivered frame drawing, which then calls Changed() so
//   the pane repaints.
// - Draw times its own drawing (the repaint, which runs after the delivery
//   has returned) and the next delivered frame hands that time back to the
//   painter, so the schedule counts the whole of the interface thread's
//   work for a frame when it decides how long to leave it idle.
// - Releasing the picture (replaced, cleared, window destroyed) gives up a
//   frame still queued, asks the painter to stop and waits for it with the
//   joiner that keeps running queued calls (WaitForThreadEnd), so a painter
//   blocked in a delivery cannot deadlock the release, also when it happens
//   inside a delivery itself. A frame drawing that runs after the stop
//   request draws nothing.

#include "pictures/gif/TGifClock.h"
#include "pictures/gif/TGifPicture.h"
#include "platform/TGraphic.h"

#include <QImage>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

class TGifAnimator;
class TGifCanvas;

class TGIFImage : public TGraphic {
public:
  // Makes the painter's clock; tests put in one they move by hand.
  using TClockFactory = std::function<std::shared_ptr<TGifClock>()>;

  TGIFImage();
  explicit TGIFImage(TClockFactory clockFactory);
  ~TGIFImage() override;

  void LoadFromStream(TMemoryStream& stream) override;
  int Width() const override;
  int Height() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  // Shares the decoded picture; the copy starts with no canvas and no
  // animation of its own.
  std::unique_ptr<TGraphic> Clone() const override;

  // True while a painter thread exists for this picture.
  bool Animating() const { return FAnimator != nullptr; }
  // True once the painter has played its last pass and ended.
  bool AnimationOver() const;
  // The part of the logical screen composed so far (empty before the first
  // paint).
  TGifRect ComposedRegion() const;

private:
  void WrapCanvas();
  void StartAnimation();
  std::chrono::milliseconds DrawFrame(std::size_t frame);
  void StopAnimation();

  std::shared_ptr<const TGifPicture> FPicture;  // immutable once loaded
  TClockFactory FClockFactory;
  // Interface thread only.
  std::unique_ptr<TGifCanvas> FCanvas;
  QImage FOffscreen;
  std::chrono::steady_clock::duration FLastRepaint{0};
  // Gives up the painter's queued frame when the picture is released.
  std::stop_source FGiveUpFrames;
  std::unique_ptr<TGifAnimator> FAnimator;
};
