// The painter thread: what it draws and when (with a manual clock, so no test
// sleeps), and that it stops while it waits and while a draw is pending.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "pictures/gif/TGifAnimator.h"

namespace {

using namespace std::chrono_literals;

constexpr auto TestTimeout = 10s;  // the bound on every wait in these tests

// Time moves only when the painter waits (jumping to the deadline) or when a
// draw says it took a while.
class TManualClock : public TGifClock {
public:
  TTimePoint Now() override {
    std::lock_guard<std::mutex> lock(FMutex);
    return FNow;
  }
  bool WaitUntil(TTimePoint deadline) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FInterrupted) return false;
    FNow = std::max(FNow, deadline);
    return true;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> lock(FMutex);
    FInterrupted = true;
  }
  void Advance(std::chrono::milliseconds by) {
    std::lock_guard<std::mutex> lock(FMutex);
    FNow += by;
  }
  std::chrono::milliseconds Elapsed() {
    std::lock_guard<std::mutex> lock(FMutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(FNow - TTimePoint());
  }

private:
  std::mutex FMutex;
  TTimePoint FNow{};
  bool FInterrupted = false;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + TestTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct TDrawLog {
  std::mutex FMutex;
  std::vector<std::pair<std::size_t, long>> FDraws;  // frame, clock ms at the draw
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FDraws.size();
  }
};

TEST(GifAnimator, DrawsEachFrameWhenDueAndStopsAfterTheLastPass) {
  auto clock = std::make_shared<TManualClock>();
  TDrawLog log;
  // Frames of 5, 1 and no delay; two passes in all, restarting at frame 0.
  TGifSchedule schedule({{true, 5}, {true, 1}, {false, 0}}, {true, 2, 0});
  TGifAnimator animator(
      std::move(schedule),
      [&](std::size_t frame) {
        std::lock_guard<std::mutex> lock(log.FMutex);
        log.FDraws.push_back({frame, long(clock->Elapsed().count())});
        if (frame == 2) clock->Advance(200ms);  // a slow draw: 80 ms over its 120
        return 0ms;
      },
      clock);
  animator.Start();
  ASSERT_TRUE(WaitFor([&] { return animator.Finished(); }));
  animator.Stop();
  // 60, 36 and 120 ms. The slow draw ends at 296; the next waits as long
  // again (until 496, not 216), and the wait after it is cut by half the
  // 80 ms overrun: 60 - 40 = 20.
  const std::vector<std::pair<std::size_t, long>> wanted = {{0, 0}, {1, 60}, {2, 96}, {0, 496}, {1, 516}, {2, 552}};
  EXPECT_EQ(log.FDraws, wanted);
}

// The repaint runs on the interface thread after the draw call has returned,
// out of the painter's sight; the callback hands its time back and the
// schedule counts it as drawing.
TEST(GifAnimator, RepaintTimeCountsAsDrawing) {
  auto clock = std::make_shared<TManualClock>();
  TDrawLog log;
  // Frames of 3 hundredths (36 ms), each taking 50 ms to repaint: every
  // frame waits twice that, 100 ms.
  TGifAnimator animator(
      TGifSchedule({{true, 3}, {true, 3}, {true, 3}}, {}),
      [&](std::size_t frame) {
        std::lock_guard<std::mutex> lock(log.FMutex);
        log.FDraws.push_back({frame, long(clock->Elapsed().count())});
        return 50ms;
      },
      clock);
  animator.Start();
  ASSERT_TRUE(WaitFor([&] { return animator.Finished(); }));
  animator.Stop();
  const std::vector<std::pair<std::size_t, long>> wanted = {{0, 0}, {1, 100}, {2, 200}};
  EXPECT_EQ(log.FDraws, wanted);
}

TEST(GifAnimator, StopWakesItFromItsWait) {
  TDrawLog log;
  // A frame that stays 65535 x 12 ms, almost 13 minutes, and loops forever.
  TGifAnimator animator(TGifSchedule({{true, 65535}, {true, 65535}}, {true, 0, 0}), [&](std::size_t frame) {
    std::lock_guard<std::mutex> lock(log.FMutex);
    log.FDraws.push_back({frame, 0});
    return 0ms;
  });
  animator.Start();
  ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
  auto stopped = std::async(std::launch::async, [&] { animator.Stop(); });
  ASSERT_EQ(stopped.wait_for(TestTimeout), std::future_status::ready);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_FALSE(animator.Finished());
}

// The window layer's case: the draw callback waits for "the interface
// thread", which is the very thread that calls Stop(). The joiner it passes
// runs the pending drawing while it waits, so neither blocks the other, and
// no draw is asked for after the stop request.
TEST(GifAnimator, StopWhileADrawIsPending) {
  std::mutex queueMutex;
  std::vector<std::promise<void>*> pending;  // drawing requests queued for the "interface thread"
  std::atomic<int> draws{0};
  std::atomic<int> drawsAfterStop{0};
  TGifAnimator* self = nullptr;
  TGifAnimator animator(TGifSchedule({{true, 3}, {true, 3}}, {true, 0, 0}), [&](std::size_t) {
    if (self->StopRequested()) ++drawsAfterStop;
    ++draws;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      pending.push_back(&done);
    }
    finished.wait();  // like a blocking delivery: no time-out
    return 0ms;
  });
  self = &animator;
  animator.Start();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(queueMutex);
    return !pending.empty();
  }));
  auto runQueuedWhileJoining = [&](std::thread& thread) {
    // Keep running the queued drawings, then join once the painter is free.
    const auto deadline = std::chrono::steady_clock::now() + TestTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::promise<void>*> queued;
      {
        std::lock_guard<std::mutex> lock(queueMutex);
        queued.swap(pending);
      }
      for (std::promise<void>* request : queued) request->set_value();
      if (!queued.empty()) break;
      std::this_thread::sleep_for(1ms);
    }
    thread.join();
  };
  auto stopped = std::async(std::launch::async, [&] { animator.Stop(runQueuedWhileJoining); });
  ASSERT_EQ(stopped.wait_for(TestTimeout), std::future_status::ready);
  EXPECT_EQ(drawsAfterStop.load(), 0);
  EXPECT_GE(draws.load(), 1);
}

}  // namespace
