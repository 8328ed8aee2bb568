#include "http/TIdHTTP.h"

#include "http/BodySink.h"
#include "http/DeadlineByteSource.h"
#include "http/HttpErrors.h"
#include "http/RedirectBodyDiscard.h"
#include "http/ReplyReader.h"
#include "http/SocketConnection.h"
#include "http/WakeSignal.h"

namespace {

// Hands the body on and tells the observer of each piece that came.
class TObservedSink final : public TBodySink {
public:
  TObservedSink(TBodySink& inner, TExchangeObserver& observer, std::optional<std::uint64_t> announced)
      : FInner(inner), FObserver(observer), FAnnounced(announced) {}
  TSinkRoom Reserve(std::size_t wanted) override { return FInner.Reserve(wanted); }
  void Commit(std::size_t count) override {
    FInner.Commit(count);
    FReceived += count;
    FObserver.BodyProgress(FReceived, FAnnounced);
  }
  void Release() override { FInner.Release(); }
  void Expect(std::size_t count) override { FInner.Expect(count); }
  std::uint64_t Received() const { return FReceived; }

private:
  TBodySink& FInner;
  TExchangeObserver& FObserver;
  std::optional<std::uint64_t> FAnnounced;
  std::uint64_t FReceived = 0;
};

// Hears nothing: the observer of a client that was given none.
class TNoObserver final : public TExchangeObserver {
public:
  void PostBegan() override {}
  void RequestWritten(const TConnectionFacts&, std::string_view, std::string_view) override {}
  void ReplyHeadRead(const std::string&, const std::vector<std::string>&) override {}
  void BodyProgress(std::uint64_t, std::optional<std::uint64_t>) override {}
  void BodyRead(TBodyUse, std::uint64_t, std::string_view) override {}
  void StepTaken(const TExchangeStep&) override {}
  void PostEnded(const TPostEnd&) override {}
};

TNoObserver NoObserver;

// What the framing of `header` announces: a Content-Length.
std::optional<std::uint64_t> AnnouncedLength(const TReplyHeader& header) {
  const TBodyFraming framing = ChooseFraming(header);
  if (framing.Kind != TBodyFraming::TKind::Length) return std::nullopt;
  return framing.Length;
}

}  // namespace

TIdHTTP::TIdHTTP(std::unique_ptr<THttpSessionHooks> session, TWakeSignal& wake, THttpConnector& connector)
    : FSession(std::move(session)), FConnector(connector), FWake(wake), FExchange(*FSession), FObserver(&NoObserver) {}

void TIdHTTP::SetObserver(TExchangeObserver* observer) {
  FObserver = observer ? observer : &NoObserver;
  FExchange.SetObserver(observer);
}

THttpConnector& TIdHTTP::SocketConnector() {
  static TSocketConnector connector;  // keeps no state: one serves every client
  return connector;
}

TIdHTTP::~TIdHTTP() { CloseConnection(); }

void TIdHTTP::Post(const std::string& url, const TStringList& params, TMemoryStream& reply) {
  FObserver->PostBegan();
  try {
    if (FWake.Raised()) throw EIdPostAborted();
    CloseConnection();  // posts never share a connection
    FExchange.BeginPost(url, params, HandleRedirects);
    try {
      RunRequests(reply, reply.Position());
    } catch (...) {
      if (FWake.Raised() || !FExchange.MayKeepConnection(StillOpen())) CloseConnection();
      throw;
    }
    if (!FExchange.MayKeepConnection(StillOpen())) CloseConnection();
  } catch (const EIdPostAborted&) {
    FObserver->PostEnded({TPostEndKind::Stopped, {}});
    throw;
  } catch (const std::exception& failure) {
    FObserver->PostEnded({TPostEndKind::Failed, failure.what()});
    throw;
  }
  FObserver->PostEnded({TPostEndKind::Ended, {}});
}

void TIdHTTP::RunRequests(TMemoryStream& reply, std::int64_t start) {
  TReplyHeader header;
  TReplyStep step;
  do {
    // OpenConnection() is asked anew each round, since dropping a redirect's body may have closed
    // the connection.
    step = SendAndReadHeader(FExchange.NextRequest(OpenConnection()), header);
    if (step == TReplyStep::FollowRedirect) DropRedirectBody(header, reply, start);
  } while (step == TReplyStep::FollowRedirect);
  FinishPost(step, header, reply);
}

void TIdHTTP::FinishPost(TReplyStep step, const TReplyHeader& header, TMemoryStream& reply) {
  switch (step) {
    case TReplyStep::AcceptBody: {
      TStreamSink sink(reply);
      TObservedSink observed(sink, *FObserver, AnnouncedLength(header));
      FReader->ReadBody(header, observed);
      FObserver->BodyRead(TBodyUse::Kept, observed.Received(), {});
      return;
    }
    case TReplyStep::FailWithBody: {
      TStringSink text;
      TObservedSink observed(text, *FObserver, AnnouncedLength(header));
      FReader->ReadBody(header, observed);
      std::string body = text.TakeText();
      FObserver->BodyRead(TBodyUse::FailureText, body.size(), body);
      throw EIdHTTPProtocolException(header.StatusLine, header.StatusCode, std::move(body));
    }
    case TReplyStep::EndWithoutBody:
    case TReplyStep::FollowRedirect:  // never final: RunRequests goes on
    case TReplyStep::ReadNextHeader:  // never final: ReadFinalHeader reads on
      return;
  }
}

TReplyStep TIdHTTP::SendAndReadHeader(TRequestStep request, TReplyHeader& header) {
  for (;;) {
    if (request.Connect) Connect(request);
    const std::uint64_t readBefore = FReader->BytesRead();
    try {
      SendRequest(request);
      return ReadFinalHeader(header);
    } catch (const EIdPostAborted&) {
      throw;
    } catch (const std::exception&) {
      auto again = FExchange.ResendAfterFailure(FConnection->PeerEnd(), FReader->BytesCameAfter(readBefore));
      if (!again) throw;
      request = std::move(*again);
    }
  }
}

void TIdHTTP::Connect(const TRequestStep& request) {
  // Closed first, so no old connection is left behind if Open() throws.
  CloseConnection();
  FConnection = FConnector.Open(request.Host, request.Port, FWake);
  FDeadline = std::make_unique<TDeadlineByteSource>(FConnection->Source());
  FReader = std::make_unique<TReplyReader>(*FDeadline);
  FConnectedHost = request.Host;
  FConnectedPort = request.Port;
}

void TIdHTTP::SendRequest(const TRequestStep& request) {
  FConnection->Send(request.Head.data(), request.Head.size());
  const std::string_view body = request.SendBody ? std::string_view(FExchange.Body()) : std::string_view();
  if (!body.empty()) FConnection->Send(body.data(), body.size());
  const TPeer peer = FConnection->Peer();
  FObserver->RequestWritten({!request.Connect, peer.Address, peer.Port}, request.Head, body);
}

TReplyStep TIdHTTP::ReadFinalHeader(TReplyHeader& header) {
  for (;;) {
    header = FReader->ReadHeader();
    FObserver->ReplyHeadRead(header.StatusLine, header.Lines);
    const TReplyStep step = FExchange.TakeReplyHeader(header);
    if (step != TReplyStep::ReadNextHeader) return step;
  }
}

void TIdHTTP::DropRedirectBody(const TReplyHeader& header, TMemoryStream& reply, std::int64_t start) {
  TDiscardSink discard;
  TObservedSink observed(discard, *FObserver, AnnouncedLength(header));
  const bool complete = DiscardRedirectBody(*FReader, *FDeadline, header, observed);
  FObserver->BodyRead(TBodyUse::Discarded, observed.Received(), {});
  if (!complete) CloseConnection();
  reply.SetSize(start);
  reply.SetPosition(start);
}

bool TIdHTTP::StillOpen() const { return FConnection && !FReader->SawClose() && FConnection->StillOpen(); }

std::optional<TOpenConnection> TIdHTTP::OpenConnection() const {
  if (!FConnection) return std::nullopt;
  return TOpenConnection{FConnectedHost, FConnectedPort, StillOpen()};
}

void TIdHTTP::CloseConnection() {
  // Undoes Connect() in reverse: the reader reads through the deadline, which reads from the
  // connection.
  FReader.reset();
  FDeadline.reset();
  FConnection.reset();
}
