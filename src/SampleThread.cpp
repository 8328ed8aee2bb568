#include "SampleThread.h"

#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"
#include "http/record/TProgressReporter.h"
#include "http/cookies/TClientSessionState.h"
#include "platform/Delivery.h"
#include "platform/ErrorBox.h"
#include "platform/TApplication.h"

namespace {

// Holds FLooping true for the run and, however the run ends, runs its
// clean-up and only then lets FLooping fall: the flag's fall is the last step.
class TRunScope {
public:
  TRunScope(std::atomic<bool>& looping, std::function<void()> cleanUp)
      : FLooping(looping), FCleanUp(std::move(cleanUp)) {
    FLooping.store(true);
  }
  ~TRunScope() {
    FCleanUp();
    FLooping.store(false);
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

private:
  std::atomic<bool>& FLooping;
  std::function<void()> FCleanUp;
};

// Runs its clean-up once, however the scope ends.
class TScopeEnd {
public:
  explicit TScopeEnd(std::function<void()> end) : FEnd(std::move(end)) {}
  ~TScopeEnd() { FEnd(); }
  TScopeEnd(const TScopeEnd&) = delete;
  TScopeEnd& operator=(const TScopeEnd&) = delete;

private:
  std::function<void()> FEnd;
};

}  // namespace

TSampleThread::TSampleThread() { Start(); }

TSampleThread::~TSampleThread() { TerminateAndWaitFor(); }

void TSampleThread::SetRequest(const std::string& URL, const TStringList& Params) {
  bool nothingToSend = false;
  {
    std::lock_guard lock(FPendingLock);
    FPendingURL = URL;
    ++FURLNumber;
    FPendingParams.AddStrings(Params);
    // Lines the post under way took are not this Post's to send. While a
    // post runs, the corner line and its Stop stay that post's.
    nothingToSend = !FPostUnderWay && FPendingParams.Count() == FTakenLines;
  }
  if (nothingToSend) {
    TPostProgress progress;
    progress.Outcome = TPostOutcome{TPostOutcomeKind::NothingSent, {}, 0, {}, std::string(PostTexts::NothingSent), {}};
    QueueProgress(progress);
  }
}

void TSampleThread::StopPost() {
  std::lock_guard lock(FPendingLock);
  if (FPostUnderWay) FWake.RaiseForPost();
}

void TSampleThread::DoReply() {
  if (FOnReply) FOnReply(this, *FReplyData);
}

void TSampleThread::DoPostState(bool posting) {
  if (FOnPostState) FOnPostState(this, posting);
}

void TSampleThread::QueuePostState(bool posting) {
  Queue([this, posting] { DoPostState(posting); });
}

void TSampleThread::QueueProgress(const TPostProgress& progress) {
  Queue([this, progress] {
    if (FOnProgress) FOnProgress(this, progress);
  });
}

bool TSampleThread::StopRequested() const { return Terminated() || (Application && Application->Terminated()); }

bool TSampleThread::TakeRequest(std::string& url, TStringList& params) {
  std::lock_guard lock(FPendingLock);
  if (FPendingURL.empty() || FPendingParams.Empty()) return false;
  url = FPendingURL;
  params = FPendingParams;
  FTakenURLNumber = FURLNumber;
  FTakenLines = FPendingParams.Count();
  // A stop meant for the last post ends there.
  FWake.Rearm();
  FPostUnderWay = true;
  return true;
}

void TSampleThread::EndTakenRequest() {
  std::lock_guard lock(FPendingLock);
  TStringList later;
  for (std::size_t i = FTakenLines; i < FPendingParams.Count(); ++i) later.Add(FPendingParams[i]);
  FPendingParams = std::move(later);
  if (FURLNumber == FTakenURLNumber) FPendingURL.clear();
  FTakenLines = 0;
  FPostUnderWay = false;
}

void TSampleThread::ReportFailure(const std::string& message) {
  Synchronize([message] { ShowErrorBox(message); });
}

void TSampleThread::PostAndDeliver(TIdHTTP& client, const TProgressReporter& reporter, const std::string& url,
                                   TStringList& params) {
  bool posted = false;
  std::string failure;
  {
    // The cues are queued, never waited for, so they cannot hold the worker.
    // However the post ends, its state ends here, once: the reply buffer is
    // let go (between posts a reply lives in the pane alone) and the end is
    // cued after the reply has been shown, and before a failure's box.
    TScopeEnd postState([this] {
      FReplyData->Clear();
      QueuePostState(false);
    });
    QueuePostState(true);
    try {
      FReplyData->Clear();
      client.Post(url, params, *FReplyData);
      posted = true;
      EndTakenRequest();
      QueueProgress(reporter.Final(TPostOutcomeKind::Replied, {}));
      if (FReplyData->Size() > 0) {
        FReplyData->SetPosition(0);
        Synchronize([this] { DoReply(); });
      }
      return;
    } catch (const EDeliveryGivenUp&) {
      throw;  // only a stop gives a delivery up
    } catch (const EIdPostAborted&) {
      if (StopRequested()) return;  // the worker's own stop
      // The user stopped the post: it is not sent again, and nothing is
      // shown but its record.
      EndTakenRequest();
      QueueProgress(reporter.Final(TPostOutcomeKind::Stopped, {}));
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (StopRequested()) return;  // an aborted post at the stop
  // The failed request is dropped, not retried in a loop; a failed delivery
  // has dropped it already.
  if (!posted) {
    EndTakenRequest();
    QueueProgress(reporter.Final(TPostOutcomeKind::Failed, failure));
  }
  ReportFailure(failure);
}

void TSampleThread::Execute() {
  // Records each post and hands its progress over; made before the client
  // that tells it, and gone after it.
  TProgressReporter reporter(ProgressInterval, [this](const TPostProgress& progress) { QueueProgress(progress); });
  std::unique_ptr<TIdHTTP> client;
  // Clean-up order: the client, then the reply buffer, then FLooping.
  TRunScope run(FLooping, [&] {
    client.reset();
    FReplyData.reset();
  });
  FReplyData = std::make_unique<TMemoryStream>();
  // One client for the run, with the run's cookies and credentials, stopped
  // through the worker's own wake signal.
  client = std::make_unique<TIdHTTP>(std::make_unique<TClientSessionState>(), FWake);
  client->HandleRedirects = true;
  client->SetObserver(&reporter);
  try {
    while (!StopRequested()) {
      std::string url;
      TStringList params;
      if (TakeRequest(url, params)) PostAndDeliver(*client, reporter, url, params);
      Pause(PollInterval);
    }
  } catch (const EDeliveryGivenUp&) {
    // The stop came while a delivery waited: nothing more to show.
  }
}
