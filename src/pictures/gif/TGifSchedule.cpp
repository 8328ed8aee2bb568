/*
 * Steps through the frames as a small state machine: Start resets it, then one AfterDraw per drawn
 * frame picks the successor, works out the wait and moves on. When no successor exists, the
 * position stays on the last drawn frame.
 */
#include "pictures/gif/TGifSchedule.h"

#include <algorithm>

#include "pictures/gif/GifLimits.h"

TGifSchedule::TGifSchedule(std::vector<TGifFrameTiming> frames, TGifLooping looping)
    : FFrames(std::move(frames)), FLooping(looping) {}

TGifSchedule TGifSchedule::For(const TGifPicture& picture) {
  std::vector<TGifFrameTiming> frames;
  frames.reserve(picture.FFrames.size());
  for (const TGifFrame& frame : picture.FFrames)
    frames.push_back({frame.FHasGraphicControl, frame.FDelay, frame.HasPixels()});
  return TGifSchedule(std::move(frames),
                      {picture.FHasLoopExtension, picture.FLoopCount, picture.FLoopFrameIndex});
}

std::chrono::milliseconds TGifSchedule::FrameWait(const TGifFrameTiming& frame) {
  int units = frame.FDelay;
  if (!frame.FHasGraphicControl || units == 0)
    units = GifLimits::DefaultDelayUnits;
  else if (units < GifLimits::MinimumDelayUnits)
    units = GifLimits::MinimumDelayUnits;
  return std::chrono::milliseconds(std::int64_t(units) * GifLimits::MillisecondsPerDelayUnit);
}

std::optional<std::size_t> TGifSchedule::Start() {
  FCurrent = 0;
  FPass = 1;
  FOverrun = std::chrono::milliseconds(0);
  if (FFrames.empty() || !FFrames[0].FHasPixels) return std::nullopt;
  return 0;
}

std::optional<std::size_t> TGifSchedule::NextFrame() {
  const std::size_t next = FCurrent + 1;
  if (next < FFrames.size() && FFrames[next].FHasPixels) return next;
  // The pass is over.
  if (!FLooping.FHasLoopExtension) return std::nullopt;
  // FPass already counts the pass now ending: with a count of 2, the first end sees 1 and
  // restarts, the second sees 2 and stops.
  if (FLooping.FLoopCount != 0 && FPass >= FLooping.FLoopCount) return std::nullopt;
  const std::size_t restart = FLooping.FLoopFrameIndex;
  if (restart >= FFrames.size() || !FFrames[restart].FHasPixels) return std::nullopt;
  ++FPass;
  return restart;
}

std::optional<TGifStep> TGifSchedule::AfterDraw(std::chrono::milliseconds drawTime) {
  const std::optional<std::size_t> next = NextFrame();
  if (!next) return std::nullopt;
  // For example, a delay of 10 gives 120 ms; a previous overrun of 40 makes 100 due. Drawing for
  // 130 then records an overrun of 30 and returns a wait of 260.
  const std::chrono::milliseconds due =
      std::max(FrameWait(FFrames[FCurrent]) - FOverrun / 2, std::chrono::milliseconds(0));
  FOverrun = std::max(drawTime - due, std::chrono::milliseconds(0));
  // Catching up must not starve the window: after a drawing, the interface
  // thread gets at least as long to itself as the drawing took.
  const std::chrono::milliseconds wait = std::max(due, drawTime * 2);
  // The position moves only now, because the wait above belongs to the frame just drawn.
  FCurrent = *next;
  return TGifStep{*next, wait};
}
