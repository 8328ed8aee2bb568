#include "pictures/TGIFImage.h"

#include "pictures/StreamBytes.h"
#include "pictures/gif/GifLimits.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifAnimator.h"
#include "pictures/gif/TGifCanvas.h"
#include "pictures/gif/TGifSchedule.h"
#include "platform/Delivery.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <span>
#include <utility>

namespace {

std::shared_ptr<TGifClock> MakeSteadyClock() { return std::make_shared<TSteadyGifClock>(); }

int RoundUpToViewportStep(int value) {
  const long long step = GifLimits::ViewportStep;
  return static_cast<int>((static_cast<long long>(value) + step - 1) / step * step);
}

// What the painter's device shows of the picture drawn at `origin`, in the
// picture's own coordinates, its far edges rounded up; the whole screen when
// the painter has no device to tell.
TGifRect VisiblePart(QPainter& painter, const QPoint& origin, const TGifRect& screen) {
  const QPaintDevice* device = painter.device();
  if (!device) return screen;
  const int left = std::max(0, -origin.x());
  const int top = std::max(0, -origin.y());
  const int right = RoundUpToViewportStep(device->width() - origin.x());
  const int bottom = RoundUpToViewportStep(device->height() - origin.y());
  return TGifRect{left, top, right - left, bottom - top}.Intersect(screen);
}

}  // namespace

TGIFImage::TGIFImage() : TGIFImage(MakeSteadyClock) {}

TGIFImage::TGIFImage(TClockFactory clockFactory) : FClockFactory(std::move(clockFactory)) {}

TGIFImage::~TGIFImage() { StopAnimation(); }

void TGIFImage::LoadFromStream(TMemoryStream& stream) {
  StopAnimation();
  FCanvas.reset();
  FOffscreen = QImage();
  FShownPixels.clear();
  FPicture = std::make_shared<const TGifPicture>(ReadGif(TakeRemainingBytes(stream)));
}

int TGIFImage::Width() const { return FPicture ? FPicture->FWidth : 0; }
int TGIFImage::Height() const { return FPicture ? FPicture->FHeight : 0; }
bool TGIFImage::Empty() const { return !FPicture || FPicture->FFrames.empty(); }
bool TGIFImage::AnimationOver() const { return FAnimator && FAnimator->Finished(); }

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
  auto copy = std::make_unique<TGIFImage>(FClockFactory);
  copy->FPicture = FPicture;
  return copy;
}

QImage TGIFImage::WholePicture() const {
  if (!FPicture || FPicture->FFrames.empty()) return {};
  TGifCanvas canvas(*FPicture);
  canvas.DrawFrame(0);
  const TGifRect& region = canvas.Region();
  if (region.Empty()) return {};
  QImage image(FPicture->FWidth, FPicture->FHeight, QImage::Format_ARGB32);
  if (image.isNull()) return {};  // no memory for it
  image.fill(Qt::transparent);
  const std::span<const std::uint32_t> pixels = canvas.Pixels();
  for (int y = 0; y < region.FHeight; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * region.FWidth, region.FWidth,
                reinterpret_cast<std::uint32_t*>(image.scanLine(region.FTop + y)) + region.FLeft);
  }
  return image;
}

TGifRect TGIFImage::ComposedRegion() const { return FCanvas ? FCanvas->Region() : TGifRect{}; }

void TGIFImage::CopyWholeCanvas() {
  const TGifRect& region = FCanvas->Region();
  FOffscreen = QImage();
  FShownPixels.assign(FCanvas->Pixels().begin(), FCanvas->Pixels().end());
  FPendingChange = {};
  if (region.Empty()) return;
  // Its pixels are opaque or 0, the same words premultiplied or not; the
  // premultiplied format lets the raster engine blend it directly instead of
  // converting it at every paint.
  FOffscreen = QImage(reinterpret_cast<const uchar*>(FShownPixels.data()), region.FWidth, region.FHeight,
                      static_cast<qsizetype>(region.FWidth) * 4, QImage::Format_ARGB32_Premultiplied);
}

void TGIFImage::Draw(QPainter& painter, const QPoint& origin) {
  if (!FPicture || FPicture->FFrames.empty()) return;  // a GIF without frames draws nothing
  const TGifRect viewport = VisiblePart(painter, origin, FPicture->Screen());
  if (!FCanvas) {
    FCanvas = std::make_unique<TGifCanvas>(*FPicture, viewport);
    // The first frame shows at once, in this very paint.
    FCanvas->DrawFrame(0);
    CopyWholeCanvas();
    if (FPicture->FFrames.size() > 1) StartAnimation();
  } else {
    std::lock_guard lock(FCanvasMutex);
    if (FCanvas->Cover(viewport)) CopyWholeCanvas();
  }
  if (FOffscreen.isNull()) return;
  const auto start = std::chrono::steady_clock::now();
  const TGifRect& region = FCanvas->Region();  // changes only on this thread
  painter.drawImage(origin + QPoint(region.FLeft, region.FTop), FOffscreen);
  FLastRepaint = std::chrono::steady_clock::now() - start;
}

void TGIFImage::StartAnimation() {
  // Runs on the painter thread. The first frame is already on show.
  auto drawFrame = [this, giveUp = FGiveUpFrames.get_token(), first = true](std::size_t frame) mutable {
    std::chrono::milliseconds repaint{0};
    if (std::exchange(first, false) && frame == 0) return repaint;
    try {
      ComposeFrame(frame);
      RunOnInterfaceThread([this, &repaint] { repaint = PresentFrame(); }, giveUp);
    } catch (const EDeliveryGivenUp&) {
      // The picture is being released; the painter sees the stop next.
    } catch (...) {
      // A frame that failed to draw leaves the previous one showing; an
      // exception must not end the painter thread (and the process).
    }
    return repaint;
  };
  FAnimator = std::make_unique<TGifAnimator>(TGifSchedule::For(*FPicture), drawFrame, FClockFactory());
  FAnimator->Start();
}

void TGIFImage::ComposeFrame(std::size_t frame) {
  std::lock_guard lock(FCanvasMutex);
  FPendingChange = FPendingChange.Unite(FCanvas->DrawFrame(frame));
}

std::chrono::milliseconds TGIFImage::PresentFrame() {
  // Exact here: the stop is requested on this thread.
  if (!FAnimator || FAnimator->StopRequested()) return {};
  {
    std::lock_guard lock(FCanvasMutex);
    const TGifRect& region = FCanvas->Region();
    const TGifRect change = FPendingChange.Intersect(region);
    const std::span<const std::uint32_t> composed = FCanvas->Pixels();
    for (int y = change.FTop; y < change.FTop + change.FHeight; ++y) {
      const std::size_t at = std::size_t(y - region.FTop) * std::size_t(region.FWidth) +
                             std::size_t(change.FLeft - region.FLeft);
      std::copy_n(composed.begin() + static_cast<std::ptrdiff_t>(at), change.FWidth,
                  FShownPixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
    FPendingChange = {};
  }
  Changed();
  // The repaint this asks for runs later; the last one is the best guess of
  // what it will cost.
  return std::chrono::duration_cast<std::chrono::milliseconds>(FLastRepaint);
}

void TGIFImage::StopAnimation() {
  if (!FAnimator) return;
  FGiveUpFrames.request_stop();
  FAnimator->Stop(WaitForThreadEnd);
  FAnimator.reset();
  FGiveUpFrames = std::stop_source();  // a stop_source cannot be re-armed
}
