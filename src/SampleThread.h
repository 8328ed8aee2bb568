#pragma once
// The worker: holds the one pending request that Post leaves, looks at it
// every 100 ms, sends it as a form post and hands a reply with a body to the
// window by running DoReply on the interface thread while it waits.
//
// Threads: the interface thread constructs, calls SetRequest, runs DoReply
// (and FOnReply behind it) and DoPostState (and FOnPostState), and destroys;
// the worker runs Execute alone. A failed post or delivery is shown in the
// error box (through the delivery facility), the failed request is dropped
// and the worker goes on, so a later Post is still sent.
//
// The stop is the destructor: the terminate request ends the 100 ms pause,
// raises the wake signal that the worker handed its client (which ends the
// post under way, and any later one, at once) and gives up a delivery not
// yet begun; the wait for the thread's end keeps running queued calls. So it
// never waits on a silent server, nor on a delivery that the waiting thread
// would have to run.

#include "http/WakeSignal.h"
#include "platform/TMemoryStream.h"
#include "platform/TObject.h"
#include "platform/TStringList.h"
#include "platform/TThread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TIdHTTP;

// The delivery callback: (the worker, the reply buffer at position 0). Called
// only on the interface thread while the worker waits; must not keep the
// buffer.
using TReplyEvent = std::function<void(TObject* Sender, TMemoryStream& Stream)>;

// Told on the interface thread that a post has begun (true) or is over
// (false): after its reply was shown and the reply buffer released, or
// before its failure is shown, however it ended. The worker does not wait for
// either call.
using TPostStateEvent = std::function<void(TObject* Sender, bool Posting)>;

class TSampleThread : public TThread {
public:
  static constexpr std::chrono::milliseconds PollInterval{100};

  // Starts the thread: it runs once construction is complete.
  TSampleThread();
  // Stops the worker and waits for its end (see above).
  ~TSampleThread() override;

  // Replaces the pending URL (also by an empty one) and appends copies of
  // the lines. Returns at once; sends nothing itself.
  void SetRequest(const std::string& URL, const TStringList& Params);

  // True from the first step of the run until the last of its clean-up.
  // Written only by the worker.
  std::atomic<bool> FLooping{false};
  // Both set by the window right after construction; read only on the
  // interface thread, by DoReply and DoPostState.
  TReplyEvent FOnReply;
  TPostStateEvent FOnPostState;

protected:
  void Execute() override;
  // A post blocked on a silent server would hold the stop for ever.
  void TerminatedSet() override { FWake.Raise(); }

private:
  void PostAndDeliver(TIdHTTP& client, const std::string& url, TStringList& params);
  void DoReply();
  void DoPostState(bool posting);
  void QueuePostState(bool posting);
  bool TakeRequest(std::string& url, TStringList& params);
  void ClearRequest();
  void ReportFailure(const std::string& message);
  bool StopRequested() const;

  // FPendingURL and FPendingParams are the pending request, protected under
  // FPendingLock; never held during a post or a delivery.
  std::mutex FPendingLock;
  std::string FPendingURL;
  TStringList FPendingParams;

  // Exists only while Execute runs; touched by the interface thread only
  // during a delivery, while the worker waits, so it needs no lock.
  std::unique_ptr<TMemoryStream> FReplyData;

  // Lives as long as the worker, so a terminate request may raise it at any
  // moment, also before the client exists or after it is gone; thread-safe.
  TWakeSignal FWake;
};
