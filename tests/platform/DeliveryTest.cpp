#include "ErrorBoxRecorder.h"
#include "platform/Delivery.h"
#include "platform/TThread.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class TBoom : public Exception {
public:
  TBoom() : Exception("boom") {}
};

TEST(Delivery, RunsOnInterfaceThreadOldestFirstAndRethrowsInCaller) {
  std::vector<int> order;
  std::atomic<int> done{0};
  const auto interfaceId = std::this_thread::get_id();
  std::thread::id ranOn;
  bool rethrown = false;
  std::thread worker([&] {
    RunOnInterfaceThread([&] { ranOn = std::this_thread::get_id(); order.push_back(1); });
    RunOnInterfaceThread([&] { order.push_back(2); });
    try {
      RunOnInterfaceThread([] { throw TBoom(); });
    } catch (const TBoom&) {
      rethrown = true;
    }
    done = 1;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load() == 1; }, 5000));
  worker.join();
  EXPECT_EQ(ranOn, interfaceId);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(rethrown);
}

TEST(Delivery, GivingUpAQueuedCallEndsTheWaitWithoutRunningIt) {
  std::stop_source giveUp;
  std::atomic<bool> queued{false}, givenUp{false};
  bool ran = false;
  std::thread worker([&] {
    queued = true;
    try {
      RunOnInterfaceThread([&] { ran = true; }, giveUp.get_token());
    } catch (const EDeliveryGivenUp&) {
      givenUp = true;
    }
  });
  while (!queued) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);  // no event loop runs here: the call waits
  giveUp.request_stop();
  worker.join();
  EXPECT_TRUE(givenUp);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(Delivery, QueuedCallsRunInOrderWithTheWaitedOnesWithoutHoldingTheCaller) {
  std::vector<std::string> order;
  std::atomic<bool> queuedFirst{false};
  std::atomic<bool> queuedAll{false};
  const int owner = 0;
  std::thread worker([&] {
    QueueOnInterfaceThread([&] { order.push_back("queued first"); }, &owner);
    queuedFirst = true;
    RunOnInterfaceThread([&] { order.push_back("waited for"); });
    QueueOnInterfaceThread([&] { order.push_back("queued last"); }, &owner);
    queuedAll = true;
  });
  // No call runs until the first is queued: had queueing waited for the
  // interface thread, it would never return.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!queuedFirst && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(queuedFirst) << "queueing waited for the interface thread";
  until = std::chrono::steady_clock::now() + 5s;
  while (!queuedAll && std::chrono::steady_clock::now() < until) {
    RunQueuedCalls();
    std::this_thread::sleep_for(1ms);
  }
  if (!queuedAll) RunQueuedCalls();  // lets a stuck worker end before the join
  worker.join();
  ASSERT_TRUE(queuedAll);
  RunQueuedCalls();
  EXPECT_EQ(order, (std::vector<std::string>{"queued first", "waited for", "queued last"}));
}

TEST(Delivery, RemovedCallsNeverRunAndOthersStay) {
  const int going = 0, staying = 0;
  std::vector<std::string> ran;
  QueueOnInterfaceThread([&] { ran.push_back("going 1"); }, &going);
  QueueOnInterfaceThread([&] { ran.push_back("staying"); }, &staying);
  QueueOnInterfaceThread([&] { ran.push_back("going 2"); }, &going);
  RemoveQueuedCalls(&going);
  RunQueuedCalls();
  EXPECT_EQ(ran, (std::vector<std::string>{"staying"}));
}

TEST(Delivery, AQueuedCallThatThrowsIsShownInTheErrorBox) {
  TErrorBoxRecorder boxes;
  const int owner = 0;
  QueueOnInterfaceThread([] { throw TBoom(); }, &owner);
  RunQueuedCalls();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "boom.");
}

// A thread that waits on a delivery, as the worker does with a reply.
class TDeliveringThread : public TThread {
public:
  std::atomic<bool> Delivered{false};
  bool ThrowInside = false;
  TDeliveringThread(bool throwInside) : ThrowInside(throwInside) { Start(); }
  ~TDeliveringThread() override { WaitFor(); }

protected:
  void Execute() override {
    Synchronize([this] { Delivered = true; });
    if (ThrowInside) throw TBoom();
  }
};

TEST(Thread, WaitingForTheEndKeepsDeliveriesRunningAndStoresTheException) {
  TDeliveringThread thread(true);
  thread.WaitFor();  // would hang if the wait did not run queued calls
  EXPECT_TRUE(thread.Delivered);
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), TBoom);
}

class TCountingThread : public TThread {
public:
  std::atomic<bool> Ran{false};
  void StartNow() { Start(); }

protected:
  void Execute() override { Ran = true; }
};

TEST(Thread, TerminateBeforeItRunsSkipsTheBody) {
  TCountingThread thread;
  thread.Terminate();
  thread.StartNow();
  thread.WaitFor();
  EXPECT_FALSE(thread.Ran);
  EXPECT_TRUE(thread.Finished());
}

// A thread that pauses as the worker does between its looks at the request.
class TPausingThread : public TThread {
public:
  explicit TPausingThread(std::chrono::milliseconds span) : FSpan(span) {}
  ~TPausingThread() override { TerminateAndWaitFor(); }
  void StartNow() { Start(); }
  void StopNow() { TerminateAndWaitFor(); }
  std::atomic<bool> Running{false};
  std::atomic<bool> Pausing{false};
  std::atomic<bool> MayPause{true};
  std::chrono::milliseconds Paused{};

protected:
  void Execute() override {
    Running = true;
    while (!MayPause) std::this_thread::yield();
    Pausing = true;
    const auto start = std::chrono::steady_clock::now();
    Pause(FSpan);
    Paused = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

private:
  std::chrono::milliseconds FSpan;
};

TEST(Thread, TerminateEndsAPauseAtOnce) {
  struct Row {
    const char* Why;
    bool TerminateBeforeThePause;
  };
  const Row rows[] = {
      {"terminated while it pauses", false},
      {"terminated before it pauses: the pause ends at once", true},
  };
  // A pause of a minute that is not ended by the stop shows far beyond this.
  constexpr auto HangBound = 10s;
  for (const Row& r : rows) {
    TPausingThread thread(60s);
    thread.MayPause = !r.TerminateBeforeThePause;
    thread.StartNow();
    if (r.TerminateBeforeThePause) {
      while (!thread.Running) std::this_thread::yield();
      thread.Terminate();
      thread.MayPause = true;
    } else {
      while (!thread.Pausing) std::this_thread::yield();
    }
    thread.StopNow();
    EXPECT_TRUE(thread.Pausing) << r.Why;
    EXPECT_LT(thread.Paused, HangBound) << r.Why;
  }
}

TEST(Thread, PauseLastsItsSpanWithoutATerminateRequest) {
  TPausingThread thread(50ms);
  thread.StartNow();
  thread.WaitFor();
  EXPECT_GE(thread.Paused, 50ms);
}

// A thread that queues one call for the interface thread and ends.
class TQueueingThread : public TThread {
public:
  explicit TQueueingThread(std::atomic<bool>& ran) : FRan(ran) { Start(); }
  ~TQueueingThread() override { TerminateAndWaitFor(); }

protected:
  void Execute() override {
    Queue([&ran = FRan] { ran = true; });
  }

private:
  std::atomic<bool>& FRan;
};

TEST(Thread, ItsQueuedCallsThatNeverRanAreDroppedAtTheStop) {
  std::atomic<bool> ran{false};
  // Destroyed off the interface thread, the stop runs no queued calls while
  // it waits, so the call is still queued when the object goes.
  std::thread owner([&] { TQueueingThread thread(ran); });
  owner.join();
  RunQueuedCalls();  // would run it on an object already gone
  EXPECT_FALSE(ran);
}

}  // namespace
