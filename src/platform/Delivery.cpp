#include "platform/Delivery.h"

#include "platform/ErrorBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr char DeliveryGivenUpMessage[] = "The call to the interface thread was given up";

struct TQueuedCall {
  std::function<void()> Call;
  // Set only for a call nobody waits for (QueueOnInterfaceThread).
  const void* Owner = nullptr;
  bool Waited = true;
  std::exception_ptr Error;
  bool Finished = false;
  bool GivenUp = false;
};

// All of these are protected under QueueMutex.
std::mutex QueueMutex;
std::condition_variable CallFinished;  // callers wait on it
std::condition_variable InterfaceWake;  // DeliverWhileWaiting waits on it
std::deque<std::shared_ptr<TQueuedCall>> Queue;
QObject* Target = nullptr;
std::thread::id InterfaceThreadId;
unsigned WakeCount = 0;

const int WakeUpEventType = QEvent::registerEventType();

// Appends the call and wakes the interface thread; the caller holds QueueMutex.
void EnqueueLocked(std::shared_ptr<TQueuedCall> call) {
  Queue.push_back(std::move(call));
  ++WakeCount;
  // postEvent is thread-safe; the event is merely a nudge, the queue is the
  // truth, so a lost or doubled nudge is harmless.
  if (Target) QCoreApplication::postEvent(Target, new QEvent(static_cast<QEvent::Type>(WakeUpEventType)));
}

std::shared_ptr<TQueuedCall> TakeOldest() {
  std::lock_guard lock(QueueMutex);
  if (Queue.empty()) return nullptr;
  auto call = Queue.front();
  Queue.pop_front();
  return call;
}

}  // namespace

EDeliveryGivenUp::EDeliveryGivenUp() : Exception(DeliveryGivenUpMessage) {}

int DeliveryWakeUpEventType() { return WakeUpEventType; }

bool IsDeliveryWakeUp(const QEvent* event) {
  std::lock_guard lock(QueueMutex);
  return event->type() == WakeUpEventType;
}

void InstallDeliveryTarget(QObject* target) {
  std::lock_guard lock(QueueMutex);
  Target = target;
  InterfaceThreadId = target ? std::this_thread::get_id() : std::thread::id();
}

bool OnInterfaceThread() {
  std::lock_guard lock(QueueMutex);
  return InterfaceThreadId == std::this_thread::get_id();
}

void RunOnInterfaceThread(std::function<void()> call, std::stop_token giveUp) {
  if (OnInterfaceThread()) {
    call();
    return;
  }
  auto queued = std::make_shared<TQueuedCall>();
  queued->Call = std::move(call);
  {
    std::lock_guard lock(QueueMutex);
    if (giveUp.stop_requested()) throw EDeliveryGivenUp();
    EnqueueLocked(queued);
  }
  InterfaceWake.notify_all();

  std::stop_callback onGiveUp(giveUp, [queued] {
    std::lock_guard lock(QueueMutex);
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
      if (*it == queued) {
        Queue.erase(it);
        queued->GivenUp = true;
        break;
      }
    }
    CallFinished.notify_all();
  });

  std::unique_lock lock(QueueMutex);
  CallFinished.wait(lock, [&] { return queued->Finished || queued->GivenUp; });
  if (queued->GivenUp) throw EDeliveryGivenUp();
  // The failure is taken over whole, so that it ends on this thread, after
  // its last use here. Shared with the interface thread, whichever let go
  // last would destroy it, ordered only by the count the C++ runtime keeps
  // inside itself, which ThreadSanitizer cannot see.
  if (std::exception_ptr error = std::exchange(queued->Error, nullptr)) std::rethrow_exception(error);
}

void QueueOnInterfaceThread(std::function<void()> call, const void* owner) {
  auto queued = std::make_shared<TQueuedCall>();
  queued->Call = std::move(call);
  queued->Owner = owner;
  queued->Waited = false;
  {
    std::lock_guard lock(QueueMutex);
    EnqueueLocked(std::move(queued));
  }
  InterfaceWake.notify_all();
}

void RemoveQueuedCalls(const void* owner) {
  // The calls go only after the lock is released: what they captured may
  // take it again on its way out.
  std::deque<std::shared_ptr<TQueuedCall>> removed;
  std::lock_guard lock(QueueMutex);
  for (auto it = Queue.begin(); it != Queue.end();) {
    if (!(*it)->Waited && (*it)->Owner == owner) {
      removed.push_back(std::move(*it));
      it = Queue.erase(it);
    } else {
      ++it;
    }
  }
}

void RunQueuedCalls() {
  // One at a time: a call may open a modal loop that runs the rest itself.
  while (auto queued = TakeOldest()) {
    try {
      queued->Call();
    } catch (...) {
      queued->Error = std::current_exception();
    }
    if (!queued->Waited) {
      // Nobody waits to take it over, so it ends here like a handler's.
      if (queued->Error) ShowException(queued->Error);
      continue;
    }
    {
      std::lock_guard lock(QueueMutex);
      queued->Finished = true;
    }
    CallFinished.notify_all();
  }
}

void WakeWaitingInterfaceThread() {
  {
    std::lock_guard lock(QueueMutex);
    ++WakeCount;
  }
  InterfaceWake.notify_all();
}

void DeliverWhileWaiting(const std::function<bool()>& done, std::chrono::milliseconds step) {
  for (;;) {
    RunQueuedCalls();
    std::unique_lock lock(QueueMutex);
    const unsigned seen = WakeCount;
    lock.unlock();
    if (done()) return;
    lock.lock();
    InterfaceWake.wait_for(lock, step, [&] { return WakeCount != seen || !Queue.empty(); });
  }
}

void WaitForThreadEnd(std::thread& thread) {
  if (!thread.joinable()) return;
  if (!OnInterfaceThread()) {
    thread.join();
    return;
  }
  // std::thread has no timed join: a helper joins and reports the end.
  std::atomic<bool> ended{false};
  std::thread joiner([&] {
    thread.join();
    ended.store(true);
    WakeWaitingInterfaceThread();
  });
  DeliverWhileWaiting([&] { return ended.load(); });
  joiner.join();
}
