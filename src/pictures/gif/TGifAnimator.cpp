/*
 * Runs the painter thread: draw a frame, tell the schedule how long that took, wait, repeat. The
 * loop ends on a stop request, an interrupted wait or the schedule's last step.
 */
#include "pictures/gif/TGifAnimator.h"

TGifAnimator::TGifAnimator(TGifSchedule schedule, TDrawFrame drawFrame, std::shared_ptr<TGifClock> clock)
    : FSchedule(std::move(schedule)), FDrawFrame(std::move(drawFrame)), FClock(std::move(clock)) {}

TGifAnimator::~TGifAnimator() { Stop(); }

void TGifAnimator::Start() {
  if (FThread.joinable() || FStopRequested.load()) return;
  FThread = std::thread([this] { Run(); });
}

void TGifAnimator::Stop(const TThreadJoiner& join) {
  // Set before the interrupt, so a painter woken by it finds the request. It is not reset, so a
  // later Start() does nothing.
  FStopRequested.store(true);
  FClock->Interrupt();
  if (FThread.joinable()) join(FThread);
}

void TGifAnimator::Run() {
  std::optional<std::size_t> frame = FSchedule.Start();
  if (!frame) {
    FFinished.store(true);
    return;
  }
  while (!FStopRequested.load()) {
    const TGifClock::TTimePoint drawStart = FClock->Now();
    const std::chrono::milliseconds repaint = FDrawFrame(*frame);
    const auto drawTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(FClock->Now() - drawStart) + repaint;
    const std::optional<TGifStep> step = FSchedule.AfterDraw(drawTime);
    if (!step) {
      FFinished.store(true);  // the last pass is over; its last frame stays
      return;
    }
    // The wait counts from drawStart: after a 50 ms draw, a 120 ms step leaves 70 ms.
    if (!FClock->WaitUntil(drawStart + step->FWait)) return;
    frame = step->FNextFrame;
  }
}
