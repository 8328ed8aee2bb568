#pragma once
// The painter thread of one animated GIF. It only times the frames: it calls
// the draw callback for each frame, on its own thread, and waits between them
// as TGifSchedule says. The first frame is drawn at once, when Start() is
// called. The window layer's callback hands the drawing to the interface
// thread and waits until it is done.
//
// Stopping, and why it cannot deadlock:
// - Stop() sets the stop request, interrupts the clock's wait and then waits
//   for the thread to end through the joiner it is given.
// - Stop() is normally called on the interface thread, and at that moment the
//   painter may be blocked inside the callback, waiting for a drawing request
//   that is queued for the interface thread. A plain join would then wait
//   forever. The window layer therefore passes a joiner that keeps running
//   the queued deliveries while it waits for the thread; once the pending
//   drawing has run, the callback returns and the painter sees the request.
// - Once the painter has seen the stop request it calls the callback no more.
//   A request queued just before Stop() may still be run by that joiner; it
//   should check StopRequested() on the interface thread (where Stop() was
//   called, so the answer is exact) and then draw nothing.
// - The destructor stops with a plain join; whoever might be blocked on the
//   painter must call Stop() with a suitable joiner first.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "pictures/gif/TGifClock.h"
#include "pictures/gif/TGifSchedule.h"

class TGifAnimator {
public:
  // Draws the frame and returns how long the interface thread will be busy
  // with it beyond what the clock saw during the call (its repaint, which
  // runs later); the schedule counts both as the frame's drawing time.
  using TDrawFrame = std::function<std::chrono::milliseconds(std::size_t frame)>;
  using TThreadJoiner = std::function<void(std::thread&)>;

  TGifAnimator(TGifSchedule schedule, TDrawFrame drawFrame,
               std::shared_ptr<TGifClock> clock = std::make_shared<TSteadyGifClock>());
  ~TGifAnimator();
  TGifAnimator(const TGifAnimator&) = delete;
  TGifAnimator& operator=(const TGifAnimator&) = delete;

  // Starts the painter thread; once only.
  void Start();
  // Asks the painter to stop, wakes it and waits through `join` until it has
  // gone. Safe to call more than once and without Start().
  void Stop(const TThreadJoiner& join = PlainJoin);
  bool StopRequested() const { return FStopRequested.load(); }
  // True once the painter has ended by itself (the last pass is over).
  bool Finished() const { return FFinished.load(); }

  static void PlainJoin(std::thread& thread) { thread.join(); }

private:
  void Run();

  // FSchedule and FDrawFrame are used only by the painter once it runs.
  TGifSchedule FSchedule;
  TDrawFrame FDrawFrame;
  std::shared_ptr<TGifClock> FClock;
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;  // started and joined by the owner's thread only
};
