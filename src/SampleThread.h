#pragma once
// The worker: holds the one pending request that Post leaves, looks at it
// every 100 ms, sends it as a form post and hands a reply with a body to the
// window by running DoReply on the interface thread while it waits.
//
// Threads: the interface thread constructs, calls SetRequest and StopPost,
// runs DoReply (and FOnReply behind it), DoPostState (and FOnPostState) and
// the queued progress calls (FOnProgress), and destroys;
// the worker runs Execute alone. A failed post or delivery is shown in the
// error box (through the delivery facility), the failed request is dropped
// and the worker goes on, so a later Post is still sent.
//
// After a post the worker removes from the pending request only what it took
// for that post: lines and a URL that a Post stored while it ran stay
// pending and go out next. Posts made before the worker takes the request
// still go out together, as one request.
//
// While a post runs, the worker records its exchange (http/record) and hands
// the window its progress and the record at most once per ProgressInterval,
// and its outcome once it is over (FOnProgress). StopPost() ends the post
// under way, and nothing more: the worker goes on with the next Post.
//
// The worker's own stop is the destructor: the terminate request ends the
// 100 ms pause, raises for good the wake signal that the worker handed its
// client (which ends the post under way, and any later one, at once) and gives up a delivery not
// yet begun; the wait for the thread's end keeps running queued calls. So it
// never waits on a silent server, nor on a delivery that the waiting thread
// would have to run.

#include "http/WakeSignal.h"
#include "http/record/TPostProgress.h"
#include "platform/TMemoryStream.h"
#include "platform/TObject.h"
#include "platform/TStringList.h"
#include "platform/TThread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TIdHTTP;
class TProgressReporter;

// The delivery callback: (the worker, the reply buffer at position 0). Called
// only on the interface thread while the worker waits; must not keep the
// buffer.
using TReplyEvent = std::function<void(TObject* Sender, TMemoryStream& Stream)>;

// Told on the interface thread that a post has begun (true) or is over
// (false): after its reply was shown and the reply buffer released, or
// before its failure is shown, however it ended. The worker does not wait for
// either call.
using TPostStateEvent = std::function<void(TObject* Sender, bool Posting)>;

// Progress, the record so far, and at the end the outcome of each post (see
// TPostProgress.h); also an outcome of its own for a Post that sends nothing
// because no row has a name. Called only on the interface thread; the worker
// does not wait for it.
using TProgressEvent = std::function<void(TObject* Sender, const TPostProgress& Progress)>;

class TSampleThread : public TThread {
public:
  static constexpr std::chrono::milliseconds PollInterval{100};
  // Progress of a post reaches the interface thread at most this often.
  static constexpr std::chrono::milliseconds ProgressInterval{100};

  // Starts the thread: it runs once construction is complete.
  TSampleThread();
  // Stops the worker and waits for its end (see above).
  ~TSampleThread() override;

  // Replaces the pending URL (also by an empty one) and appends copies of
  // the lines. Returns at once; sends nothing itself.
  void SetRequest(const std::string& URL, const TStringList& Params);

  // Ends the post under way within 100 ms wherever it waits, and only it:
  // its request is not sent again, nothing is delivered and no box shown,
  // and the worker goes on. Does nothing between posts. Interface thread.
  void StopPost();

  // True from the first step of the run until the last of its clean-up.
  // Written only by the worker.
  std::atomic<bool> FLooping{false};
  // Both set by the window right after construction; read only on the
  // interface thread, by DoReply and DoPostState.
  TReplyEvent FOnReply;
  TPostStateEvent FOnPostState;
  TProgressEvent FOnProgress;

protected:
  void Execute() override;
  // A post blocked on a silent server would hold the stop for ever.
  void TerminatedSet() override { FWake.Raise(); }

private:
  void PostAndDeliver(TIdHTTP& client, const TProgressReporter& reporter, const std::string& url,
                      TStringList& params);
  void DoReply();
  void DoPostState(bool posting);
  void QueuePostState(bool posting);
  void QueueProgress(const TPostProgress& progress);
  bool TakeRequest(std::string& url, TStringList& params);
  // Removes what TakeRequest took from the pending request; the post is over.
  void EndTakenRequest();
  void ReportFailure(const std::string& message);
  bool StopRequested() const;

  // FPendingURL and FPendingParams are the pending request, protected under
  // FPendingLock; never held during a post or a delivery. The same lock
  // guards what the post under way took of it: the first FTakenLines lines,
  // and the URL as set by the SetRequest numbered FTakenURLNumber (each one
  // counts in FURLNumber); and FPostUnderWay, which StopPost reads.
  std::mutex FPendingLock;
  std::string FPendingURL;
  TStringList FPendingParams;
  std::uint64_t FURLNumber = 0;
  std::uint64_t FTakenURLNumber = 0;
  std::size_t FTakenLines = 0;
  bool FPostUnderWay = false;

  // Exists only while Execute runs; touched by the interface thread only
  // during a delivery, while the worker waits, so it needs no lock.
  std::unique_ptr<TMemoryStream> FReplyData;

  // Lives as long as the worker, so a terminate request may raise it at any
  // moment, also before the client exists or after it is gone; thread-safe.
  // StopPost raises it for the post under way only, under FPendingLock, and
  // TakeRequest rearms it, under the same lock, before the next post.
  TWakeSignal FWake;
};
