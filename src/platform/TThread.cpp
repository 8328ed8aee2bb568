#include "platform/TThread.h"

#include "platform/Delivery.h"

TThread::~TThread() { TerminateAndWaitFor(); }

void TThread::Start() { FThread = std::thread(&TThread::ThreadMain, this); }

void TThread::Terminate() {
  {
    std::lock_guard lock(FPauseLock);
    FTerminated.store(true);
  }
  FPauseEnd.notify_all();
  FGiveUpDeliveries.request_stop();
  TerminatedSet();
}

void TThread::WaitFor() {
  if (!FThread.joinable()) return;
  // The thread's last step tells its end (ThreadMain), after which it
  // delivers nothing: once that is seen, the join cannot wait on a call the
  // interface thread would have to run, and it needs no joiner thread.
  if (OnInterfaceThread()) DeliverWhileWaiting([this] { return FFinished.load(); });
  FThread.join();
}

void TThread::TerminateAndWaitFor() {
  Terminate();
  WaitFor();
  // The thread has ended, so it queues nothing more; what it queued and
  // never ran would otherwise run on an object that is going.
  RemoveQueuedCalls(this);
}

void TThread::Pause(std::chrono::milliseconds span) {
  std::unique_lock lock(FPauseLock);
  FPauseEnd.wait_for(lock, span, [this] { return FTerminated.load(); });
}

void TThread::Synchronize(std::function<void()> call) {
  RunOnInterfaceThread(std::move(call), FGiveUpDeliveries.get_token());
}

void TThread::Queue(std::function<void()> call) { QueueOnInterfaceThread(std::move(call), this); }

void TThread::ThreadMain() {
  // A terminate request before the thread first ran: the body never runs.
  if (!Terminated()) {
    try {
      Execute();
    } catch (...) {
      FFatalException = std::current_exception();
    }
  }
  FFinished.store(true);
  WakeWaitingInterfaceThread();
}
