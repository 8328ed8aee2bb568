#include "platform/Delivery.h"
#include "platform/TThread.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
