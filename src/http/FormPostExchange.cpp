#include "http/FormPostExchange.h"

#include "http/AsciiText.h"
#include "http/FormBody.h"
#include "http/HttpErrors.h"
#include "http/HttpLimits.h"
#include "http/HttpTexts.h"
#include "http/ReplyDecision.h"
#include "http/RequestHead.h"
#include "http/SocketErrorText.h"

void TFormPostExchange::BeginPost(const std::string& url, const TStringList& params, bool followRedirects) {
  // Empty only before the first post; a caller's own type would be kept.
  if (FContentTypeField.empty() || SameAsciiLetters(FContentTypeField, HttpTexts::DefaultContentType))
    FContentTypeField = HttpTexts::FormContentType;
  FBody = BuildFormBody(params);
  FTarget = url;
  FFollowRedirects = followRedirects;
  FSwitchedToGet = false;
  FRedirects = 0;
  FInterimReplies = 0;
  FLastReplyAllowsReuse = false;  // posts never share a connection
}

TRequestStep TFormPostExchange::NextRequest(const std::optional<TOpenConnection>& open) {
  const TUrlParts next = SplitUrl(FTarget);
  TUrlParts merged = MergeUrl(FCurrentUrl, next);
  // User information goes to the session and nowhere else; the current URL
  // never holds it.
  merged.User.clear();
  merged.Password.clear();
  FCurrentUrl = merged;
  if (!next.User.empty()) FSession.TakeCredentials(OriginOf(merged), next.User, next.Password);

  TRequestStep step;
  step.Host = merged.Host;
  step.Port = ConnectPort(merged);
  bool reuse = open.has_value() && SameAsciiLetters(open->Host, step.Host) && open->Port == step.Port;
  if (!reuse) FLastReplyAllowsReuse = false;  // that connection is to be dropped, even if we fail now
  if (SameAsciiLetters(merged.Scheme, HttpTexts::Https)) throw EIdIOHandlerPropInvalid();
  reuse = reuse && FLastReplyAllowsReuse && open->StillOpen;
  if (!reuse) {
    FLastReplyAllowsReuse = false;
    if (step.Host.empty()) throw EIdHostRequired();
    if (step.Port == 0) throw EIdPortRequired();
  }
  step.Connect = !reuse;
  step.SendBody = !FSwitchedToGet;
  step.Head = WriteHead(merged);
  FInterimReplies = 0;
  FLastRequest = step;
  return step;
}

std::optional<TRequestStep> TFormPostExchange::ResendAfterFailure(const std::exception& failure,
                                                                  bool replyBytesSeen) {
  // A new connection that fails was really tried; so was a resend, which
  // always goes over a new one: each request is sent again once at most.
  if (FLastRequest.Connect || replyBytesSeen) return std::nullopt;
  const auto* socketError = dynamic_cast<const EIdSocketError*>(&failure);
  const bool lost = dynamic_cast<const EIdConnClosedGracefully*>(&failure) != nullptr ||
                    (socketError && (socketError->LastError() == SocketErrors::ConnectionReset ||
                                     socketError->LastError() == SocketErrors::ConnectionAborted));
  if (!lost) return std::nullopt;
  FLastReplyAllowsReuse = false;
  FInterimReplies = 0;
  FLastRequest.Connect = true;
  return FLastRequest;
}

std::string TFormPostExchange::WriteHead(const TUrlParts& url) {
  // Set once, at the first request of the client's life, then kept.
  if (FConnectionField.empty()) FConnectionField = HttpTexts::KeepAlive;
  if (FAcceptEncodingField.find(HttpTexts::Identity) == std::string::npos) {
    if (!FAcceptEncodingField.empty()) FAcceptEncodingField += ", ";
    FAcceptEncodingField += HttpTexts::Identity;
  }

  TRequestDescription request;
  request.Method = std::string(FSwitchedToGet ? HttpTexts::Get : HttpTexts::Post);
  request.Target = RequestTarget(url);
  request.Connection = FConnectionField;
  request.ContentType = FContentTypeField;
  if (!FSwitchedToGet) request.ContentLength = FBody.size();
  request.Host = HostHeaderValue(url);
  request.AcceptEncoding = FAcceptEncodingField;
  request.Authorization = FSession.AuthorizationValue(OriginOf(url));
  request.Cookie = FSession.CookieValue(url.Host, url.Directory);
  return WriteRequestHead(request);
}

TReplyStep TFormPostExchange::TakeReplyHeader(const TReplyHeader& header) {
  FSession.StoreCookies(header.Fields, FCurrentUrl.Host);
  if (header.StatusCode == 100) {
    // Each one costs a header read and may store cookies; a server that
    // never stops sending them must not hold the post for ever.
    if (++FInterimReplies > HttpLimits::MaxInterimReplies) throw EIdTooManyInterimReplies();
    return TReplyStep::ReadNextHeader;
  }
  FLastReplyAllowsReuse = header.AllowsReuse();

  switch (DecideOnReply(header, FFollowRedirects)) {
    case TReplyDecision::Redirect:
      // The limit fails the post: it has no answer to deliver, and ending it
      // quietly would pass the pane's previous reply off as this one's. Its
      // body is left unread, so its connection goes too.
      if (++FRedirects >= HttpLimits::RedirectMaximum) {
        FLastReplyAllowsReuse = false;
        throw EIdTooManyRedirects();
      }
      // An empty or missing Location resolves to the current directory.
      FTarget = header.Value("Location").value_or(std::string());
      if (RedirectSwitchesToGet(header.StatusCode)) FSwitchedToGet = true;
      return TReplyStep::FollowRedirect;
    case TReplyDecision::Unauthorized:
      return FSession.AcceptUnauthorized(header.Values("WWW-Authenticate"), OriginOf(FCurrentUrl))
                 ? TReplyStep::AcceptBody
                 : TReplyStep::FailWithBody;
    case TReplyDecision::Success:
      return TReplyStep::AcceptBody;
    case TReplyDecision::NoContent:
      return TReplyStep::EndWithoutBody;
    case TReplyDecision::Failure:
      break;
  }
  return TReplyStep::FailWithBody;
}
