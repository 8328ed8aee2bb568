#include "SampleThread.h"

#include "http/TIdHTTP.h"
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
  std::lock_guard lock(FPendingLock);
  FPendingURL = URL;
  FPendingParams.AddStrings(Params);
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

bool TSampleThread::StopRequested() const { return Terminated() || (Application && Application->Terminated()); }

bool TSampleThread::TakeRequest(std::string& url, TStringList& params) {
  std::lock_guard lock(FPendingLock);
  if (FPendingURL.empty() || FPendingParams.Empty()) return false;
  url = FPendingURL;
  params = FPendingParams;
  return true;
}

void TSampleThread::ClearRequest() {
  // Also discards whatever SetRequest stored while the post was under way.
  std::lock_guard lock(FPendingLock);
  FPendingURL.clear();
  FPendingParams.Clear();
}

void TSampleThread::ReportFailure(const std::string& message) {
  Synchronize([message] { ShowErrorBox(message); });
}

void TSampleThread::PostAndDeliver(TIdHTTP& client, const std::string& url, TStringList& params) {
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
      ClearRequest();
      if (FReplyData->Size() > 0) {
        FReplyData->SetPosition(0);
        Synchronize([this] { DoReply(); });
      }
      return;
    } catch (const EDeliveryGivenUp&) {
      throw;  // only a stop gives a delivery up
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (StopRequested()) return;  // an aborted post at the stop
  // The failed request is dropped, not retried in a loop.
  if (!posted) ClearRequest();
  ReportFailure(failure);
}

void TSampleThread::Execute() {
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
  try {
    while (!StopRequested()) {
      std::string url;
      TStringList params;
      if (TakeRequest(url, params)) PostAndDeliver(*client, url, params);
      Pause(PollInterval);
    }
  } catch (const EDeliveryGivenUp&) {
    // The stop came while a delivery waited: nothing more to show.
  }
}
