#include "pictures/TGIFImage.h"

#include "pictures/StreamBytes.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifAnimator.h"
#include "pictures/gif/TGifCanvas.h"
#include "pictures/gif/TGifSchedule.h"
#include "platform/Delivery.h"

#include <QPainter>

namespace {

std::shared_ptr<TGifClock> MakeSteadyClock() { return std::make_shared<TSteadyGifClock>(); }

}  // namespace

TGIFImage::TGIFImage() : TGIFImage(MakeSteadyClock) {}

TGIFImage::TGIFImage(TClockFactory clockFactory) : FClockFactory(std::move(clockFactory)) {}

TGIFImage::~TGIFImage() { StopAnimation(); }

void TGIFImage::LoadFromStream(TMemoryStream& stream) {
  StopAnimation();
  FCanvas.reset();
  FOffscreen = QImage();
  FPicture = std::make_shared<const TGifPicture>(ReadGif(TakeRemainingBytes(stream)));
}

int TGIFImage::Width() const { return FPicture ? FPicture->FWidth : 0; }
int TGIFImage::Height() const { return FPicture ? FPicture->FHeight : 0; }
bool TGIFImage::AnimationOver() const { return FAnimator && FAnimator->Finished(); }

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
  auto copy = std::make_unique<TGIFImage>(FClockFactory);
  copy->FPicture = FPicture;
  return copy;
}

void TGIFImage::Compose() {
  FCanvas = std::make_unique<TGifCanvas>(*FPicture);
  const TGifRect& region = FCanvas->Region();
  if (region.Empty()) return;
  // A view of the canvas, not a copy: a picture may be large, and this is
  // the one off-screen copy the frames are composed into.
  FOffscreen = QImage(reinterpret_cast<const uchar*>(FCanvas->Pixels().data()), region.FWidth, region.FHeight,
                      static_cast<qsizetype>(region.FWidth) * 4, QImage::Format_ARGB32);
}

void TGIFImage::Draw(QPainter& painter, const QPoint& origin) {
  if (!FPicture || FPicture->FFrames.empty()) return;  // a GIF without frames draws nothing
  if (!FCanvas) {
    Compose();
    // The first frame shows at once, in this very paint.
    FCanvas->DrawFrame(0);
    if (FPicture->FFrames.size() > 1) StartAnimation();
  }
  if (FOffscreen.isNull()) return;
  const TGifRect& region = FCanvas->Region();
  painter.drawImage(origin + QPoint(region.FLeft, region.FTop), FOffscreen);
}

void TGIFImage::StartAnimation() {
  auto drawOnInterfaceThread = [this, giveUp = FGiveUpFrames.get_token()](std::size_t frame) {
    try {
      RunOnInterfaceThread([this, frame] { DrawFrame(frame); }, giveUp);
    } catch (const EDeliveryGivenUp&) {
      // The picture is being released; the painter sees the stop next.
    } catch (...) {
      // A frame that failed to draw leaves the previous one showing; an
      // exception must not end the painter thread (and the process).
    }
  };
  FAnimator = std::make_unique<TGifAnimator>(TGifSchedule::For(*FPicture), drawOnInterfaceThread, FClockFactory());
  FAnimator->Start();
}

void TGIFImage::DrawFrame(std::size_t frame) {
  // Exact here: the stop is requested on this thread.
  if (!FAnimator || FAnimator->StopRequested()) return;
  FCanvas->DrawFrame(frame);
  Changed();
}

void TGIFImage::StopAnimation() {
  if (!FAnimator) return;
  FGiveUpFrames.request_stop();
  FAnimator->Stop(WaitForThreadEnd);
  FAnimator.reset();
  FGiveUpFrames = std::stop_source();  // a stop_source cannot be re-armed
}
