#pragma once
// The thread class: a thread object whose body is Execute().
//  - Start() is called by the most derived constructor as its last step, so
//    the thread never runs on a half-built object.
//  - Terminate() sets the terminated flag (atomic) and gives up any delivery
//    the thread has queued and not yet started (Synchronize), so a stop on the
//    interface thread never waits on a call it would have to run itself.
//  - An exception escaping Execute() is stored; the thread then ends quietly.
//  - WaitFor() and the destructor wait for the end; on the interface thread
//    the wait keeps running queued calls. A derived class must call WaitFor()
//    in its own destructor before its members go.

#include "platform/TObject.h"

#include <atomic>
#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

class TThread : public TObject {
public:
  ~TThread() override;

  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  void WaitFor();
  bool Finished() const { return FFinished.load(); }
  std::exception_ptr FatalException() const { return FFatalException; }

protected:
  TThread() = default;
  void Start();
  virtual void Execute() = 0;
  // Runs `call` on the interface thread and waits; raises EDeliveryGivenUp
  // when a terminate request gives it up first.
  void Synchronize(std::function<void()> call);

private:
  void ThreadMain();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::stop_source FGiveUpDeliveries;
  std::exception_ptr FFatalException;  // written by the thread before FFinished
  std::thread FThread;
};
