#include "http/TIdHTTP.h"

#include "http/DeadlineByteSource.h"
#include "http/HttpErrors.h"
#include "http/RedirectBodyDiscard.h"
#include "http/ReplyReader.h"
#include "http/SocketConnection.h"
#include "http/cookies/TClientSessionState.h"

TIdHTTP::TIdHTTP(std::unique_ptr<THttpSessionHooks> session)
    : FSession(session ? std::move(session) : std::make_unique<TClientSessionState>()), FExchange(*FSession) {}

TIdHTTP::~TIdHTTP() { CloseConnection(); }

void TIdHTTP::Post(const std::string& url, const TStringList& params, TMemoryStream& reply) {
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
}

void TIdHTTP::RunRequests(TMemoryStream& reply, std::int64_t start) {
  TReplyHeader header;
  TReplyStep step;
  do {
    SendRequest(FExchange.NextRequest(OpenConnection()));
    step = ReadFinalHeader(header);
    if (step == TReplyStep::FollowRedirect || step == TReplyStep::EndAtRedirectLimit)
      DropRedirectBody(header, reply, start);
  } while (step == TReplyStep::FollowRedirect);
  FinishPost(step, header, reply);
}

void TIdHTTP::FinishPost(TReplyStep step, const TReplyHeader& header, TMemoryStream& reply) {
  switch (step) {
    case TReplyStep::AcceptBody: {
      TStreamSink sink(reply);
      FReader->ReadBody(header, sink);
      return;
    }
    case TReplyStep::FailWithBody: {
      TStringSink text;
      FReader->ReadBody(header, text);
      throw EIdHTTPProtocolException(header.StatusLine, header.StatusCode, text.TakeText());
    }
    case TReplyStep::EndAtRedirectLimit:  // the reply was cut back: nothing is delivered
    case TReplyStep::EndWithoutBody:
    case TReplyStep::FollowRedirect:  // never final: RunRequests goes on
    case TReplyStep::ReadNextHeader:  // never final: ReadFinalHeader reads on
      return;
  }
}

void TIdHTTP::SendRequest(const TRequestStep& request) {
  if (request.Connect) {
    CloseConnection();
    FSocket = TSocketConnection::Open(request.Host, request.Port, FWake);
    FDeadline = std::make_unique<TDeadlineByteSource>(*FSocket);
    FReader = std::make_unique<TReplyReader>(*FDeadline);
    FConnectedHost = request.Host;
    FConnectedPort = request.Port;
  }
  FSocket->Send(request.Head.data(), request.Head.size());
  const std::string& body = FExchange.Body();
  if (request.SendBody && !body.empty()) FSocket->Send(body.data(), body.size());
}

TReplyStep TIdHTTP::ReadFinalHeader(TReplyHeader& header) {
  for (;;) {
    header = FReader->ReadHeader();
    const TReplyStep step = FExchange.TakeReplyHeader(header);
    if (step != TReplyStep::ReadNextHeader) return step;
  }
}

void TIdHTTP::DropRedirectBody(const TReplyHeader& header, TMemoryStream& reply, std::int64_t start) {
  if (!DiscardRedirectBody(*FReader, *FDeadline, header)) CloseConnection();
  reply.SetSize(start);
  reply.SetPosition(start);
}

bool TIdHTTP::StillOpen() const { return FSocket && !FReader->SawClose() && FSocket->StillOpen(); }

std::optional<TOpenConnection> TIdHTTP::OpenConnection() const {
  if (!FSocket) return std::nullopt;
  return TOpenConnection{FConnectedHost, FConnectedPort, StillOpen()};
}

void TIdHTTP::CloseConnection() {
  FReader.reset();
  FDeadline.reset();
  FSocket.reset();
}
