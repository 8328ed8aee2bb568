/*
 * Decodes the visible top-left corner of a picture on a thread of its own and hands the rows over
 * for drawing. Draw compares what the device shows with the part held and, when that is too small,
 * has Grow replace the job. The job's thread fills private rows and queues TakeRows, which copies
 * them into FShown, the buffer behind the drawn image, and then calls FChanged. A decode failure
 * takes the same route and leaves through Draw.
 */
#include "pictures/TPartDecode.h"

#include "platform/Delivery.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRgb>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Gives the next multiple of 128: 1 becomes 128, 128 stays, 129 becomes 256, and 0 stays 0.
int RoundUpToStep(int value) {
  const long long step = TPartDecode::ViewportStep;
  return static_cast<int>((static_cast<long long>(value) + step - 1) / step * step);
}

}  // namespace

class TPartDecode::TJob : public TRowSink {
public:
  TJob(QSize part, const TDecodePart& decode, bool premultiply, TPartDecode* owner)
      : FWidth(static_cast<std::uint32_t>(part.width())), FHeight(static_cast<std::uint32_t>(part.height())),
        FRows(std::size_t{FWidth} * FHeight), FPremultiply(premultiply), FOwner(owner) {
    FThread = std::thread([this, decode] { Run(decode); });
  }
  ~TJob() override {
    FStop.store(true);
    // The thread uses the rows and the mutex to its end, so it must be joined before the members
    // are destroyed.
    if (FThread.joinable()) FThread.join();
  }

  std::uint32_t Width() const override { return FWidth; }
  std::uint32_t Height() const override { return FHeight; }
  std::uint32_t* Row(std::uint32_t y) override { return FRows.data() + std::size_t{y} * FWidth; }
  void RowsFinished(std::uint32_t count) override {
    count = std::min(count, FHeight);
    if (count <= FReady) return;
    // Only rows [FReady, count) are converted, since premultiplying a row twice would darken it:
    // with FReady 3, count 5 and width 100 these are words 300 to 499. This precedes publishing
    // the count, while the interface thread does not yet read them.
    if (FPremultiply) {
      const auto first = FRows.begin() + static_cast<std::ptrdiff_t>(std::size_t{FReady} * FWidth);
      const auto end = FRows.begin() + static_cast<std::ptrdiff_t>(std::size_t{count} * FWidth);
      std::transform(first, end, first, [](std::uint32_t pixel) { return qPremultiply(pixel); });
    }
    FReady = count;
    {
      std::lock_guard lock(FMutex);
      FFinished = count;
      // A call already queued reads the newer count when it runs, so a second would be redundant.
      if (std::exchange(FCallQueued, true)) return;
    }
    QueueTakeRows();
  }
  bool StopRequested() const override { return FStop.load(std::memory_order_relaxed); }

  struct TProgress {
    std::uint32_t Finished;
    bool Ended;
    std::exception_ptr Failure;
  };
  // Interface thread, from the queued call.
  TProgress Progress() {
    std::lock_guard lock(FMutex);
    // Cleared under the same lock as the read, so progress made after this snapshot queues a new
    // call.
    FCallQueued = false;
    return {FFinished, FEnded, FFailure};
  }
  const std::uint32_t* FinishedRow(std::uint32_t y) const { return FRows.data() + std::size_t{y} * FWidth; }

private:
  void Run(const TDecodePart& decode) {
    std::exception_ptr failure;
    try {
      decode(*this);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(FMutex);
      FEnded = true;
      FFailure = failure;
      if (std::exchange(FCallQueued, true)) return;
    }
    QueueTakeRows();
  }
  void QueueTakeRows() {
    TPartDecode* owner = FOwner;
    QueueOnInterfaceThread([owner] { owner->TakeRows(); }, owner);
  }

  const std::uint32_t FWidth;
  const std::uint32_t FHeight;
  std::vector<std::uint32_t> FRows;  // decode thread; see the header
  const bool FPremultiply;
  std::uint32_t FReady = 0;  // decode thread: rows finished and premultiplied
  TPartDecode* const FOwner;
  std::atomic<bool> FStop{false};
  // These are protected under FMutex.
  std::mutex FMutex;
  std::uint32_t FFinished = 0;
  bool FEnded = false;
  bool FCallQueued = false;
  std::exception_ptr FFailure;
  std::thread FThread;  // last: started once the rest is built
};

TPartDecode::TPartDecode(QSize picture, TKind kind, TDecodePart decode, std::function<void()> changed)
    : FPicture(picture), FKind(kind), FDecode(std::move(decode)), FChanged(std::move(changed)) {}

TPartDecode::~TPartDecode() { StopJob(); }

void TPartDecode::StopJob() {
  FJob.reset();  // stops and joins
  // Removed only after the join, when the thread can queue nothing more; a call left behind would
  // hold a dangling owner.
  RemoveQueuedCalls(this);
}

QSize TPartDecode::WantedPart(QPainter& painter, const QPoint& origin) const {
  const QPaintDevice* device = painter.device();
  if (!device) return FPicture;
  // A device 500 wide with origin 0 wants 512 columns, cut to 300 if the picture has only 300.
  const int width = RoundUpToStep(std::max(0, device->width() - origin.x()));
  const int height = RoundUpToStep(std::max(0, device->height() - origin.y()));
  return QSize(std::min(width, FPicture.width()), std::min(height, FPicture.height()));
}

void TPartDecode::Show(QSize part, std::vector<std::uint32_t> pixels) {
  FPart = part;
  FShown = std::move(pixels);
  // The old image points into the buffer just replaced, so it must go too.
  FImage = QImage();
  if (part.isEmpty()) return;
  // Read-only view: drawing never writes to it, so it never detaches.
  FImage = QImage(reinterpret_cast<const uchar*>(FShown.data()), part.width(), part.height(),
                  static_cast<qsizetype>(part.width()) * 4, QImage::Format_ARGB32_Premultiplied);
}

void TPartDecode::Grow(QSize part) {
  StopJob();
  // What is on show stays there until the new decode replaces it.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(part.width()) * static_cast<std::size_t>(part.height()));
  // Old and new rows differ in stride, so each is copied separately: from 256 to 384 columns, row
  // 1 moves from offset 256 to 384. At first FPart is -1 x -1 and the loop does not run.
  const int keptWidth = std::min(FPart.width(), part.width());
  for (int y = 0; y < std::min(FPart.height(), part.height()); ++y) {
    std::copy_n(FShown.begin() + static_cast<std::ptrdiff_t>(y) * FPart.width(), keptWidth,
                pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.width());
  }
  Show(part, std::move(pixels));
  FCopiedRows = 0;
  FJob = std::make_unique<TJob>(part, FDecode, FKind.PremultiplyRows, this);
}

void TPartDecode::TakeRows() {
  if (!FJob) return;
  const TJob::TProgress progress = FJob->Progress();
  const auto width = static_cast<std::size_t>(FPart.width());
  for (std::uint32_t y = FCopiedRows; y < progress.Finished; ++y) {
    std::memcpy(FShown.data() + y * width, FJob->FinishedRow(y), width * 4);
  }
  FCopiedRows = std::max(FCopiedRows, progress.Finished);
  if (progress.Ended) {
    // The finished rows were copied above because they die with the job; the failure survives in
    // the progress copy.
    FJob.reset();
    if (progress.Failure) {
      // libjpeg may have half-written the rows it had not finished; ours
      // never held them, but the rule is the same: black, or nothing at all.
      auto undecoded = FShown.begin() + static_cast<std::ptrdiff_t>(FCopiedRows * width);
      if (FKind.BlackenAfterFailure) std::fill(undecoded, FShown.end(), FKind.UndecodedPixel(FCopiedRows));
      if (!std::exchange(FFailureRaised, true)) FPendingFailure = progress.Failure;
    }
  }
  if (FChanged) FChanged();
}

void TPartDecode::Draw(QPainter& painter, const QPoint& origin) {
  const QSize wanted = WantedPart(painter, origin);
  // Merging with the old part means neither side shrinks: 256 x 512 held and 384 x 128 wanted
  // gives 384 x 512.
  if (wanted.width() > FPart.width() || wanted.height() > FPart.height()) Grow(wanted.expandedTo(FPart));
  if (!FImage.isNull()) painter.drawImage(origin, FImage);
  // Cleared as it is thrown, so the next paint draws normally.
  if (FPendingFailure) std::rethrow_exception(std::exchange(FPendingFailure, nullptr));
}

void TPartDecode::CopyFinished(const TPartDecode& other) {
  if (!other.Finished()) return;
  // The pixels are copied, as each image must view its own buffer.
  Show(other.FPart, other.FShown);
  FCopiedRows = other.FCopiedRows;
  FFailureRaised = other.FFailureRaised || other.FPendingFailure;
  FPendingFailure = other.FPendingFailure;
}
