#include "SampleThread.h"

#include "http/TIdHTTP.h"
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

}  // namespace

TSampleThread::TSampleThread() { Start(); }

TSampleThread::~TSampleThread() { TerminateAndWaitFor(); }

void TSampleThread::SetRequest(const std::string& URL, const TStringList& Params) {
  std::lock_guard lock(FPendingLock);
  FPendingURL = URL;
  FPendingParams.AddStrings(Params);
}

void TSampleThread::TerminatedSet() { AbortPost(); }

void TSampleThread::AbortPost() {
  std::lock_guard lock(FClientLock);
  FAbortRequested = true;
  if (FClient) FClient->Abort();
}

void TSampleThread::PublishClient(TIdHTTP* client) {
  std::lock_guard lock(FClientLock);
  FClient = client;
  if (FClient && FAbortRequested) FClient->Abort();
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
  // The cue is queued, never waited for, so it cannot hold the worker. It
  // ends after the reply has been shown, and before a failure's box.
  QueuePostState(true);
  bool posted = false;
  try {
    FReplyData->Clear();
    client.Post(url, params, *FReplyData);
    posted = true;
    ClearRequest();
    if (FReplyData->Size() > 0) {
      FReplyData->SetPosition(0);
      Synchronize([this] { DoReply(); });
    }
    // Between posts a reply lives in the pane alone.
    FReplyData->Clear();
    QueuePostState(false);
  } catch (const EDeliveryGivenUp&) {
    QueuePostState(false);
    throw;  // only a stop gives a delivery up
  } catch (const std::exception& failure) {
    FReplyData->Clear();
    QueuePostState(false);
    if (StopRequested()) return;  // an aborted post at the stop
    // The failed request is dropped, not retried in a loop.
    if (!posted) ClearRequest();
    ReportFailure(failure.what());
  }
}

void TSampleThread::Execute() {
  std::unique_ptr<TIdHTTP> client;
  // Clean-up order: the client, then the reply buffer, then FLooping.
  TRunScope run(FLooping, [&] {
    PublishClient(nullptr);
    client.reset();
    FReplyData.reset();
  });
  FReplyData = std::make_unique<TMemoryStream>();
  client = std::make_unique<TIdHTTP>();
  client->HandleRedirects = true;
  PublishClient(client.get());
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
