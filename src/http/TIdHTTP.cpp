#include "http/TIdHTTP.h"

#include "http/FormBody.h"
#include "http/HttpErrors.h"
#include "http/HttpLimits.h"
#include "http/ReplyDecision.h"
#include "http/ReplyReader.h"
#include "http/RequestHead.h"
#include "http/SocketConnection.h"
#include "http/cookies/TClientSessionState.h"

TIdHTTP::TIdHTTP(std::unique_ptr<THttpSessionHooks> session)
    : FSession(session ? std::move(session) : std::make_unique<TClientSessionState>()) {}

TIdHTTP::~TIdHTTP() { CloseConnection(); }

void TIdHTTP::CloseConnection() {
  FReader.reset();
  FSocket.reset();
  FLastReplyAllowsReuse = false;
}

bool TIdHTTP::ConnectionReusable() const {
  return FSocket && FLastReplyAllowsReuse && !FReader->SawClose() && FSocket->StillOpen();
}

void TIdHTTP::ChooseConnection(const TUrlParts& url) {
  const int port = ConnectPort(url);
  if (FSocket && (!SameLettersIgnoringCase(FConnectedHost, url.Host) || FConnectedPort != port)) CloseConnection();
  if (SameLettersIgnoringCase(url.Scheme, "https")) throw EIdIOHandlerPropInvalid();
  if (FSocket && !ConnectionReusable()) CloseConnection();
  if (FSocket) return;
  if (url.Host.empty()) throw EIdHostRequired();
  if (port == 0) throw EIdPortRequired();
  FSocket = TSocketConnection::Open(url.Host, port, FWake);
  FReader = std::make_unique<TReplyReader>(*FSocket);
  FConnectedHost = url.Host;
  FConnectedPort = port;
  FLastReplyAllowsReuse = false;
}

void TIdHTTP::SendRequest(const TUrlParts& url, const std::string& method, const std::string* body) {
  // Set once, at the first request of the client's life, then kept.
  if (FConnectionField.empty()) FConnectionField = HttpTexts::KeepAlive;
  if (FAcceptEncodingField.find(HttpTexts::Identity) == std::string::npos) {
    if (!FAcceptEncodingField.empty()) FAcceptEncodingField += ", ";
    FAcceptEncodingField += HttpTexts::Identity;
  }

  TRequestDescription request;
  request.Method = method;
  request.Target = RequestTarget(url);
  request.Connection = FConnectionField;
  request.ContentType = FContentTypeField;
  if (body) request.ContentLength = body->size();
  request.Host = HostHeaderValue(url);
  request.AcceptEncoding = FAcceptEncodingField;
  request.Authorization = FSession->AuthorizationValue(OriginOf(url));
  request.Cookie = FSession->CookieValue(url.Host, url.Directory);
  const std::string head = WriteRequestHead(request);
  FSocket->Send(head.data(), head.size());
  if (body && !body->empty()) FSocket->Send(body->data(), body->size());
}

TReplyHeader TIdHTTP::ReadReplyHeader(const std::string& host) {
  TReplyHeader header;
  do {
    header = FReader->ReadHeader();
    FSession->StoreCookies(header.Fields, host);
  } while (header.StatusCode == 100);
  FLastReplyAllowsReuse = header.AllowsReuse();
  return header;
}

void TIdHTTP::DiscardRedirectBody(const TReplyHeader& header) {
  if (FReader->SawClose()) return;
  // A redirect body is never wanted; a server that does not end it within
  // the limit, or sends it badly, costs only the connection.
  FReader->SetWaitLimit(HttpLimits::RedirectBodyWaitMilliseconds);
  try {
    TDiscardSink discard;
    FReader->ReadBody(header, discard);
    FReader->SetWaitLimit(-1);
  } catch (const EIdPostAborted&) {
    throw;
  } catch (const Exception&) {
    CloseConnection();
  }
}

void TIdHTTP::Post(const std::string& url, TStringList& params, TMemoryStream& reply) {
  if (FWake.Raised()) throw EIdPostAborted();
  CloseConnection();  // posts never share a connection
  if (FContentTypeField.empty() || SameLettersIgnoringCase(FContentTypeField, "text/html"))
    FContentTypeField = HttpTexts::FormContentType;
  const std::string body = BuildFormBody(params);
  const std::int64_t start = reply.Position();

  std::string method = "POST";
  bool withBody = true;
  std::string target = url;
  int redirects = 0;
  try {
    for (;;) {
      const TUrlParts next = SplitUrl(target);
      TUrlParts merged = MergeUrl(FCurrentUrl, next);
      merged.User.clear();  // user information never travels further than the hook
      merged.Password.clear();
      FCurrentUrl = merged;
      if (!next.User.empty()) FSession->TakeCredentials(OriginOf(merged), next.User, next.Password);

      ChooseConnection(merged);
      SendRequest(merged, method, withBody ? &body : nullptr);
      const TReplyHeader header = ReadReplyHeader(merged.Host);

      switch (DecideOnReply(header, HandleRedirects)) {
        case TReplyDecision::Redirect: {
          ++redirects;
          DiscardRedirectBody(header);
          reply.SetSize(start);
          reply.SetPosition(start);
          if (redirects >= HttpLimits::RedirectMaximum) break;
          target = header.Value("Location").value_or(std::string());
          if (RedirectSwitchesToGet(header.StatusCode)) {
            method = "GET";
            withBody = false;
          }
          continue;
        }
        case TReplyDecision::Unauthorized:
          if (!FSession->AcceptUnauthorized(header.Values("WWW-Authenticate"), OriginOf(merged))) {
            TStringSink text;
            FReader->ReadBody(header, text);
            throw EIdHTTPProtocolException(header.StatusLine, header.StatusCode, text.TakeText());
          }
          [[fallthrough]];
        case TReplyDecision::Success: {
          TStreamSink sink(reply);
          FReader->ReadBody(header, sink);
          break;
        }
        case TReplyDecision::NoContent:
          break;
        case TReplyDecision::Failure: {
          TStringSink text;
          FReader->ReadBody(header, text);
          throw EIdHTTPProtocolException(header.StatusLine, header.StatusCode, text.TakeText());
        }
      }
      break;
    }
  } catch (...) {
    if (FWake.Raised() || !ConnectionReusable()) CloseConnection();
    throw;
  }
  if (!ConnectionReusable()) CloseConnection();
}
