#pragma once
// The thread class: a thread object whose body is Execute().
//  - Start() is called by the most derived constructor as its last step, so
//    the thread never runs on a half-built object.
//  - Terminate() sets the terminated flag (atomic), ends a Pause() at once,
//    gives up any delivery the thread has queued and not yet started
//    (Synchronize), so a stop on the interface thread never waits on a call it
//    would have to run itself, and then calls TerminatedSet(), where a derived
//    thread wakes whatever else it may block in.
//  - An exception escaping Execute() is stored; the thread then ends quietly.
//  - TerminateAndWaitFor() is the whole stop: the terminate request, the wait
//    for the end (on the interface thread the wait keeps running queued
//    calls), then the removal of the thread's queued calls that never ran.
//    The base destructor makes it too, but runs only after the derived
//    members are gone: a derived class whose Execute() uses its members must
//    call it first thing in its own destructor.

#include "platform/TObject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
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
  void TerminateAndWaitFor();
  virtual void Execute() = 0;
  // Called by Terminate(), on the terminating thread, once the flag is set.
  virtual void TerminatedSet() {}
  // The thread itself: sleeps for `span`, or until Terminate(), which ends
  // the sleep at once.
  void Pause(std::chrono::milliseconds span);
  // Runs `call` on the interface thread and waits; raises EDeliveryGivenUp
  // when a terminate request gives it up first.
  void Synchronize(std::function<void()> call);
  // Has `call` run on the interface thread and goes on at once. A call still
  // queued when the stop is over never runs.
  void Queue(std::function<void()> call);

private:
  void ThreadMain();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::stop_source FGiveUpDeliveries;
  // FTerminated is set under FPauseLock as well, so a Pause() that has just
  // found it clear cannot miss the wake-up.
  std::mutex FPauseLock;
  std::condition_variable FPauseEnd;
  std::exception_ptr FFatalException;  // written by the thread before FFinished
  std::thread FThread;
};
