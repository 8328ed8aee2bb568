#pragma once
// The pure timing of a GIF animation, with no thread and no clock: which frame
// comes next and how long the current one stays. The painter thread
// (TGifAnimator) asks it after every drawn frame; tests drive it directly.
//
// - A frame stays Delay x 12 ms; no graphic control extension or a delay of 0
//   counts as 10 units, a delay below 3 as 3; there is no upper bound.
// - Half of the time by which drawing a frame overran its wait is taken off
//   the next frame's wait (never below zero), so a slow painter catches up
//   gradually instead of dropping frames.
// - But the next frame is never due sooner after a drawing has ended than
//   that drawing took: the wait is at least twice the drawing time. Without
//   that floor a picture that takes longer to draw than its delay would keep
//   the interface thread drawing all the time, since half an overrun taken
//   off each wait soon leaves no wait at all.
// - Without a looping extension the animation plays once and stays on its last
//   frame. With one, a loop count of N plays N passes in all and 0 plays
//   without end; every later pass starts again at the frame that followed the
//   extension.
// - A frame without pixel data, or with no width or no height, ends the pass.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pictures/gif/TGifPicture.h"

struct TGifFrameTiming {
  bool FHasGraphicControl = false;
  std::uint16_t FDelay = 0;
  bool FHasPixels = true;
};

struct TGifLooping {
  bool FHasLoopExtension = false;
  std::uint16_t FLoopCount = 0;  // 0: endless
  std::size_t FLoopFrameIndex = 0;
};

struct TGifStep {
  std::size_t FNextFrame = 0;
  // From the start of the current frame's drawing until the next frame is due.
  std::chrono::milliseconds FWait{0};
};

class TGifSchedule {
public:
  TGifSchedule(std::vector<TGifFrameTiming> frames, TGifLooping looping);
  static TGifSchedule For(const TGifPicture& picture);

  // How long a frame stays, before any overrun is taken off.
  static std::chrono::milliseconds FrameWait(const TGifFrameTiming& frame);

  // The first frame, drawn at once; none when it cannot be drawn.
  std::optional<std::size_t> Start();
  // After the current frame was drawn, taking `drawTime` (of the interface
  // thread's time, its repaint included): the next frame and when it is due.
  // None: the animation is over and the current frame stays.
  std::optional<TGifStep> AfterDraw(std::chrono::milliseconds drawTime);

  std::size_t PassesStarted() const { return FPass; }

private:
  std::optional<std::size_t> NextFrame();

  std::vector<TGifFrameTiming> FFrames;
  TGifLooping FLooping;
  std::size_t FCurrent = 0;
  std::size_t FPass = 0;
  std::chrono::milliseconds FOverrun{0};  // of the previous frame's drawing
};
