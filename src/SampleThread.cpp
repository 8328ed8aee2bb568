#include "SampleThread.h"

#include "http/TIdHTTP.h"
#include "platform/Delivery.h"
#include "platform/ErrorBox.h"
#include "platform/TApplication.h"

#include <thread>

namespace {

// Sets FLooping false however the run ends: the last step of the clean-up.
class TLoopingGuard {
public:
  explicit TLoopingGuard(std::atomic<bool>& flag) : FFlag(flag) { FFlag.store(true); }
  ~TLoopingGuard() { FFlag.store(false); }
  TLoopingGuard(const TLoopingGuard&) = delete;
  TLoopingGuard& operator=(const TLoopingGuard&) = delete;

private:
  std::atomic<bool>& FFlag;
};

// Runs the clean-up step however the run ends.
class TCleanup {
public:
  explicit TCleanup(std::function<void()> step) : FStep(std::move(step)) {}
  ~TCleanup() { FStep(); }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

private:
  std::function<void()> FStep;
};

}  // namespace

TSampleThread::TSampleThread() { Start(); }

TSampleThread::~TSampleThread() {
  Terminate();
  AbortPost();
  WaitFor();  // before the members Execute uses go
}

void TSampleThread::SetRequest(const std::string& URL, const TStringList& Params) {
  std::lock_guard lock(FPendingLock);
  FPendingURL = URL;
  FPendingParams.AddStrings(Params);
}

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

void TSampleThread::Execute() {
  TLoopingGuard looping(FLooping);
  std::unique_ptr<TIdHTTP> client;
  // Clean-up order: the client, then the reply buffer, then FLooping.
  TCleanup cleanup([&] {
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
      if (TakeRequest(url, params)) {
        bool posted = false;
        try {
          FReplyData->Clear();
          client->Post(url, params, *FReplyData);
          posted = true;
          ClearRequest();
          if (FReplyData->Size() > 0) {
            FReplyData->SetPosition(0);
            Synchronize([this] { DoReply(); });
          }
        } catch (const EDeliveryGivenUp&) {
          throw;  // only a stop gives a delivery up
        } catch (const std::exception& failure) {
          if (StopRequested()) break;  // an aborted post at the stop
          // The failed request is dropped, not retried in a loop.
          if (!posted) ClearRequest();
          ReportFailure(failure.what());
        }
      }
      std::this_thread::sleep_for(PollInterval);
    }
  } catch (const EDeliveryGivenUp&) {
    // The stop came while a delivery waited: nothing more to show.
  }
}
