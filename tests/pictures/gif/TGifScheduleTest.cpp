// The animation's timing, driven without a clock or a thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/gif/TGifSchedule.h"

namespace {

using std::chrono::milliseconds;

// The cases pin down the conversion alone, with no schedule running: a delay of 50 gives 50 x 12 =
// 600 ms, while 1 is first raised to 3 and gives 36.
TEST(GifSchedule, FrameWait) {
  struct TCase {
    const char* FWhy;
    TGifFrameTiming FFrame;
    int FWantedMs;
  };
  // The {false, 55} row carries a delay on purpose: without a control extension the number must be
  // ignored, so the wait is 10 x 12 = 120 and not 660.
  const std::vector<TCase> cases = {
      {"12 ms per hundredth", {true, 50}, 600},
      {"3 is the smallest that counts as itself", {true, 3}, 36},
      {"below 3 counts as 3", {true, 1}, 36},
      {"0 counts as 10", {true, 0}, 120},
      {"no control extension counts as 10", {false, 55}, 120},
      {"no upper bound", {true, 65535}, 65535 * 12},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TGifSchedule::FrameWait(c.FFrame).count(), c.FWantedMs) << c.FWhy;
}

// Plays a schedule whose draws take `drawMs` in turn (the last one again once
// they run out), and writes down "frame/wait" for each step, up to `limit`
// steps.
std::string Play(TGifSchedule schedule, std::vector<int> drawMs = {0}, int limit = 20) {
  // The schedule is taken by value, so playing it leaves the caller's copy alone. `drawMs` must
  // hold at least one entry, as the index below is clamped to its last one.
  std::string trace;
  std::optional<std::size_t> frame = schedule.Start();
  if (!frame) return "none";
  trace = std::to_string(*frame);
  for (int i = 0; i < limit; ++i) {
    const int draw = drawMs[std::min(std::size_t(i), drawMs.size() - 1)];
    const std::optional<TGifStep> step = schedule.AfterDraw(milliseconds(draw));
    // The last frame gets no wait in the trace, because the schedule returns no step after it.
    // Seeing "end" therefore takes one AfterDraw call per frame drawn, and `limit` must allow for
    // that many.
    if (!step) return trace + " end";
    trace.append("/").append(std::to_string(step->FWait.count())).append(" ").append(std::to_string(step->FNextFrame));
  }
  return trace + " ...";
}

std::vector<TGifFrameTiming> Frames(std::size_t count) { return std::vector<TGifFrameTiming>(count, {true, 10}); }

TEST(GifSchedule, Passes) {
  struct TCase {
    const char* FWhy;
    std::vector<TGifFrameTiming> FFrames;
    // In order: whether there is a looping extension, the passes in all (0 is endless), and the
    // frame where later passes start.
    TGifLooping FLooping;
    std::string FWanted;
  };
  std::vector<TGifFrameTiming> emptyMiddle = Frames(3);
  emptyMiddle[1].FHasPixels = false;
  std::vector<TGifFrameTiming> emptyFirst = Frames(2);
  emptyFirst[0].FHasPixels = false;
  const std::vector<TCase> cases = {
      {"no looping extension: once, staying on the last frame", Frames(3), {}, "0/120 1/120 2 end"},
      {"loop count 1: one pass in all", Frames(2), {true, 1, 0}, "0/120 1 end"},
      {"loop count 3: three passes in all", Frames(2), {true, 3, 0}, "0/120 1/120 0/120 1/120 0/120 1 end"},
      {"loop count 0: endless", Frames(2), {true, 0, 0}, "0/120 1/120 0/120 1/120 0/120 1/120 0 ..."},
      {"later passes start at the frame after the extension", Frames(3), {true, 2, 1}, "0/120 1/120 2/120 1/120 2 end"},
      {"a frame without pixels ends the pass", emptyMiddle, {true, 2, 0}, "0/120 0 end"},
      {"an empty first frame: nothing plays", emptyFirst, {}, "none"},
      {"no frames: nothing plays", {}, {true, 0, 0}, "none"},
      {"the extension after the last frame: no later pass", Frames(2), {true, 0, 2}, "0/120 1 end"},
  };
  // Six steps are just enough for the longest finite case, three passes of two frames, to reach
  // its "end"; the endless one is cut off with "...".
  for (const TCase& c : cases)
    EXPECT_EQ(Play(TGifSchedule(c.FFrames, c.FLooping), {0}, 6), c.FWanted) << c.FWhy;
}

TEST(GifSchedule, AfterASlowDraw) {
  struct TCase {
    const char* FWhy;
    std::vector<int> FDrawMs;  // per step
    std::string FWanted;
  };
  // Frames of 120 ms each, three of them, played once.
  const std::vector<TCase> cases = {
      {"a draw of at most half its wait changes nothing", {60}, "0/120 1/120 2 end"},
      {"a draw of more than half its wait: the window gets as long again", {100}, "0/200 1/200 2 end"},
      // Drawing frame 0 takes 200 ms, 80 over its 120; frame 1 draws at once,
      // so only half the overrun comes off its wait: 120 - 40.
      {"after a slow draw, half the overrun comes off the next wait", {200, 0}, "0/400 1/80 2 end"},
      {"the wait never goes below zero", {1000, 0}, "0/2000 1/0 2 end"},
      {"draws slower than every delay: never sooner than the draw took", {200}, "0/400 1/400 2 end"},
  };
  // Waits count from the start of the draw. With {1000, 0} the first is 2 x 1000; the overrun is
  // 880, and half of it, 440, exceeds the next 120, so that wait stops at 0.
  for (const TCase& c : cases) EXPECT_EQ(Play(TGifSchedule(Frames(3), {}), c.FDrawMs), c.FWanted) << c.FWhy;
}

TEST(GifSchedule, UsesEachFramesOwnDelay) {
  const std::vector<TGifFrameTiming> frames = {{true, 1}, {false, 0}, {true, 25}};
  // Both passes must give the same waits. The 300 ms of frame 2 (25 x 12) shows only once, since
  // the second pass ends on it.
  EXPECT_EQ(Play(TGifSchedule(frames, {true, 2, 0})), "0/36 1/120 2/300 0/36 1/120 2 end");
}

}  // namespace
