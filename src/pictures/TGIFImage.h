#pragma once
// The GIF picture object of the picture pane: the whole file is decoded at
// load (ReadGif). A picture of one frame is composed once and drawn; one of
// several frames animates from the first time the pane draws it.
//
// Animation, and who touches what:
// - The painter thread (TGifAnimator) times the frames. When a frame is due
//   it composes it into the canvas (TGifCanvas) on its own thread, then has
//   PresentFrame run on the interface thread through the delivery facility
//   and waits until it has run. PresentFrame copies the rectangles that
//   changed into the off-screen copy (FShownPixels, which FOffscreen wraps)
//   and calls Changed() so the pane repaints from it. The interface thread
//   thus spends on a frame only a copy and a repaint of what changed and can
//   be seen.
// - Both buffers cover only what the pane can show of the frames' region:
//   the painter's device, seen from the picture's origin, rounded up to
//   GifLimits::ViewportStep so that dragging a window edge rebuilds them a
//   few times rather than at every paint. When Draw finds the pane grown, it has the
//   canvas cover the new part and copies it whole.
// - FCanvasMutex guards FCanvas's contents and FPendingChange: the painter
//   holds it while it composes, Draw while it grows the canvas, PresentFrame
//   while it copies. Neither holder waits for the other thread meanwhile.
//   FShownPixels and FOffscreen belong to the interface thread alone.
// - Draw times its own drawing (the repaint, which runs after the delivery
//   has returned) and the next presented frame hands that time back to the
//   painter, so the schedule counts the interface thread's repaint too when
//   it decides how long to leave it idle.
// - Releasing the picture (replaced, cleared, window destroyed) gives up a
//   frame still queued, asks the painter to stop and waits for it with the
//   joiner that keeps running queued calls (WaitForThreadEnd), so a painter
//   blocked in a delivery cannot deadlock the release, also when it happens
//   inside a delivery itself. A frame presentation that runs after the stop
//   request does nothing.

#include "pictures/gif/TGifClock.h"
#include "pictures/gif/TGifPicture.h"
#include "platform/TGraphic.h"

#include <QImage>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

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
  // A GIF may end after its screen descriptor: a size and no frame.
  bool Empty() const override;
  void Draw(QPainter& painter, const QPoint& origin) override;
  // The first frame on the whole logical screen (an animation gives its
  // first frame, wherever it is playing).
  QImage WholePicture() const override;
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
  void CopyWholeCanvas();
  void StartAnimation();
  void ComposeFrame(std::size_t frame);
  std::chrono::milliseconds PresentFrame();
  void StopAnimation();

  std::shared_ptr<const TGifPicture> FPicture;  // immutable once loaded
  TClockFactory FClockFactory;
  // Made by the first paint, before the painter starts; its contents are
  // guarded by FCanvasMutex from then on, and so is FPendingChange, the part
  // composed since the last copy to the interface thread's buffer.
  std::unique_ptr<TGifCanvas> FCanvas;
  std::mutex FCanvasMutex;
  TGifRect FPendingChange;
  // Interface thread only.
  std::vector<std::uint32_t> FShownPixels;
  QImage FOffscreen;
  std::chrono::steady_clock::duration FLastRepaint{0};
  // Gives up the painter's queued frame when the picture is released.
  std::stop_source FGiveUpFrames;
  std::unique_ptr<TGifAnimator> FAnimator;
};
