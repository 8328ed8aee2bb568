#pragma once
// The delivery facility: another thread has a call run on the interface
// thread and waits for it without a time-out; an exception raised by the call
// is raised again in the caller.
//
// Calls wait in one process-wide queue and run oldest first on the interface
// thread: when it handles the wake-up event (in any event loop, modal ones
// included), when its loop goes idle, and while it waits for a thread to end
// (DeliverWhileWaiting / WaitForThreadEnd). A caller can give a queued call up
// through a stop token, so a stop never waits on a call that the interface
// thread will not run.
//
// A call can also be queued without waiting (QueueOnInterfaceThread): it runs
// in the same order as the waited-for ones, and its owner removes it if it is
// still waiting when the owner goes.

#include "platform/Exception.h"

#include <functional>
#include <stop_token>
#include <thread>

class QEvent;
class QObject;

// Raised in the caller when its call was given up before it ran.
class EDeliveryGivenUp : public Exception {
public:
  EDeliveryGivenUp();
};

// Blocks until `call` has run on the interface thread. On the interface
// thread itself the call runs at once. Once `giveUp` is requested, a call that
// has not started is taken out of the queue and EDeliveryGivenUp raised; a
// call already running is waited for.
void RunOnInterfaceThread(std::function<void()> call, std::stop_token giveUp = {});

// Queues `call` for the interface thread and returns at once, also on the
// interface thread itself, so the order of calls is kept. `owner` tags the
// call for RemoveQueuedCalls: a call that refers to its owner must be removed
// before the owner goes. An exception the call raises is shown in the
// standard error box, as one escaping a handler would be.
void QueueOnInterfaceThread(std::function<void()> call, const void* owner);

// Takes every call of `owner` that has not started out of the queue.
void RemoveQueuedCalls(const void* owner);

// Interface thread: runs every call queued so far, oldest first.
void RunQueuedCalls();

// Interface thread: runs queued calls until `done` holds. `done` is tested
// whenever a call is queued, whenever WakeWaitingInterfaceThread is called,
// and at least every `step`.
void DeliverWhileWaiting(const std::function<bool()>& done,
                         std::chrono::milliseconds step = std::chrono::milliseconds(1000));

// Wakes DeliverWhileWaiting to test its condition again (any thread).
void WakeWaitingInterfaceThread();

// Joins the thread; on the interface thread, queued calls keep running while
// it waits. The joiner for threads that may wait on a delivery themselves.
void WaitForThreadEnd(std::thread& thread);

// The application object installs the object that takes the wake-up event
// (null removes it) and so names the interface thread.
void InstallDeliveryTarget(QObject* target);
int DeliveryWakeUpEventType();
// Interface thread: whether `event` is a wake-up event. The event was made by
// the posting thread under the queue's lock, and is read here under that
// lock too: Qt's own queue locks the hand-over as well, but Qt is not built
// for ThreadSanitizer, which would otherwise see the read race the write.
bool IsDeliveryWakeUp(const QEvent* event);
bool OnInterfaceThread();
