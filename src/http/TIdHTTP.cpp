/*
 * Runs a form post: Post() starts the exchange, RunRequests() sends requests and follows
 * redirects, and FinishPost() reads the last body where there is one. FExchange is told of reply
 * headers, failures and the open connection, and answers with the next step. FConnection,
 * FDeadline and FReader are built together in Connect() and dropped together in CloseConnection().
 */
#include "http/TIdHTTP.h"

#include "http/DeadlineByteSource.h"
#include "http/HttpErrors.h"
#include "http/RedirectBodyDiscard.h"
#include "http/ReplyReader.h"
#include "http/SocketConnection.h"
#include "http/WakeSignal.h"

// FExchange is built from *FSession, so FSession must stay declared before it and session must not
// be null.
TIdHTTP::TIdHTTP(std::unique_ptr<THttpSessionHooks> session, TWakeSignal& wake, THttpConnector& connector)
    : FSession(std::move(session)), FConnector(connector), FWake(wake), FExchange(*FSession) {}

THttpConnector& TIdHTTP::SocketConnector() {
  static TSocketConnector connector;  // keeps no state: one serves every client
  return connector;
}

TIdHTTP::~TIdHTTP() { CloseConnection(); }

void TIdHTTP::Post(const std::string& url, const TStringList& params, TMemoryStream& reply) {
  if (FWake.Raised()) throw EIdPostAborted();
  CloseConnection();  // posts never share a connection
  FExchange.BeginPost(url, params, HandleRedirects);
  try {
    RunRequests(reply, reply.Position());
  } catch (...) {
    // An abort closes outright; after any other failure the exchange decides whether the
    // connection may stay.
    if (FWake.Raised() || !FExchange.MayKeepConnection(StillOpen())) CloseConnection();
    throw;
  }
  if (!FExchange.MayKeepConnection(StillOpen())) CloseConnection();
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
      FReader->ReadBody(header, sink);
      return;
    }
    case TReplyStep::FailWithBody: {
      // The error body ends up in the exception, not in reply.
      TStringSink text;
      FReader->ReadBody(header, text);
      throw EIdHTTPProtocolException(header.StatusLine, header.StatusCode, text.TakeText());
    }
    case TReplyStep::EndWithoutBody:
    case TReplyStep::FollowRedirect:  // never final: RunRequests goes on
    case TReplyStep::ReadNextHeader:  // never final: ReadFinalHeader reads on
      return;
  }
}

TReplyStep TIdHTTP::SendAndReadHeader(TRequestStep request, TReplyHeader& header) {
  for (;;) {
    // Stands outside the try, so a failed connect is not offered for resending. When Connect is
    // false, FReader must still exist from an earlier request.
    if (request.Connect) Connect(request);
    // Taken before the send, so the exchange can learn whether any byte of this reply had arrived
    // when a failure struck.
    const std::uint64_t readBefore = FReader->BytesRead();
    try {
      SendRequest(request);
      return ReadFinalHeader(header);
    } catch (const EIdPostAborted&) {
      // Caught ahead of the general handler, so an aborted request is not sent again.
      throw;
    } catch (const std::exception& failure) {
      auto again = FExchange.ResendAfterFailure(failure, FReader->BytesCameAfter(readBefore));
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
  const std::string& body = FExchange.Body();
  if (request.SendBody && !body.empty()) FConnection->Send(body.data(), body.size());
}

TReplyStep TIdHTTP::ReadFinalHeader(TReplyHeader& header) {
  for (;;) {
    header = FReader->ReadHeader();
    const TReplyStep step = FExchange.TakeReplyHeader(header);
    if (step != TReplyStep::ReadNextHeader) return step;
  }
}

void TIdHTTP::DropRedirectBody(const TReplyHeader& header, TMemoryStream& reply, std::int64_t start) {
  // A connection whose redirect body was not fully dropped is closed, or the leftover bytes would
  // be read as the next header.
  if (!DiscardRedirectBody(*FReader, *FDeadline, header)) CloseConnection();
  // Anything the buffer held beyond start is cut, and the final body begins there.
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
