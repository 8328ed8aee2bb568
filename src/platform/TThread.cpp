#include "platform/TThread.h"

#include "platform/Delivery.h"

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void TThread::Start() { FThread = std::thread(&TThread::ThreadMain, this); }

void TThread::Terminate() {
  FTerminated.store(true);
  FGiveUpDeliveries.request_stop();
}

void TThread::WaitFor() { WaitForThreadEnd(FThread); }

void TThread::Synchronize(std::function<void()> call) {
  RunOnInterfaceThread(std::move(call), FGiveUpDeliveries.get_token());
}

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
