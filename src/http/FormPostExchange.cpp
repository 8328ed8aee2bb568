#include "http/FormPostExchange.h"

#include "http/AsciiText.h"
#include "http/FormBody.h"
#include "http/HttpErrors.h"
#include "http/HttpLimits.h"
#include "http/HttpTexts.h"
#include "http/RequestHead.h"

namespace {

// The table of what a reply means: the first row that holds decides. A
// Location counts only when it is not empty; with redirects turned off a 3xx
// fails and a 2xx with a Location is a success.
struct TMeaningRow {
  TReplyMeaning Meaning;
  bool (*Holds)(int code, bool location, bool followRedirects);
};
constexpr TMeaningRow MeaningTable[] = {
    {TReplyMeaning::Interim, [](int code, bool, bool) { return code == 100; }},
    {TReplyMeaning::Redirect,
     [](int code, bool location, bool follow) {
       return follow && (location || (code >= 300 && code <= 399 && code != 304));
     }},
    {TReplyMeaning::NoContent, [](int code, bool, bool) { return code == 204; }},
    {TReplyMeaning::Success, [](int code, bool, bool) { return code >= 200 && code <= 299; }},
    {TReplyMeaning::Unauthorized, [](int code, bool, bool) { return code == 401; }},
};

// 302 and 303 switch the next request to GET without a body; every other
// redirect sends the method and the whole body again.
bool RedirectSwitchesToGet(int statusCode) { return statusCode == 302 || statusCode == 303; }

}  // namespace

TReplyMeaning MeaningOfReply(const TReplyHeader& header, bool followRedirects) {
  const auto location = header.Value("Location");
  const bool hasLocation = location && !location->empty();
  for (const TMeaningRow& row : MeaningTable) {
    if (row.Holds(header.StatusCode, hasLocation, followRedirects)) return row.Meaning;
  }
  return TReplyMeaning::Failure;
}

bool ReplyAllowsReuse(const TReplyHeader& header) {
  for (const char* name : {"Connection", "Proxy-Connection"}) {
    const auto value = header.Value(name);
    if (value && SameAsciiLetters(TrimControlsAndBlanks(*value), HttpTexts::KeepAlive)) return true;
  }
  return false;
}

void TFormPostExchange::BeginPost(const std::string& url, const TStringList& params, bool followRedirects) {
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
  const bool sameOrigin = open.has_value() && SameAsciiLetters(open->Host, step.Host) && open->Port == step.Port;
  const bool reuse = sameOrigin && FLastReplyAllowsReuse && open->StillOpen;
  // A connection not taken now is to be dropped, also when this request
  // fails below.
  FLastReplyAllowsReuse = reuse;
  if (SameAsciiLetters(merged.Scheme, HttpTexts::Https)) throw EIdIOHandlerPropInvalid();
  if (!reuse) {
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

std::optional<TRequestStep> TFormPostExchange::ResendAfterFailure(TPeerEnd peerEnd, bool replyBytesSeen) {
  // A new connection that fails was really tried; so was a resend, which
  // always goes over a new one: each request is sent again once at most. A
  // time-out or a failure of our own is no sign of a dropped connection.
  if (FLastRequest.Connect || replyBytesSeen) return std::nullopt;
  if (peerEnd != TPeerEnd::Closed && peerEnd != TPeerEnd::Reset) return std::nullopt;
  FLastReplyAllowsReuse = false;
  FInterimReplies = 0;
  FLastRequest.Connect = true;
  Tell({TStepReason::ResentAfterClose, 0, {}});
  return FLastRequest;
}

std::string TFormPostExchange::WriteHead(const TUrlParts& url) {
  TRequestDescription request;
  request.Method = std::string(FSwitchedToGet ? HttpTexts::Get : HttpTexts::Post);
  request.Target = RequestTarget(url);
  if (!FSwitchedToGet) request.ContentLength = FBody.size();
  request.Host = HostHeaderValue(url);
  request.Authorization = FSession.AuthorizationValue(OriginOf(url));
  request.Cookie = FSession.CookieValue(url.Host, url.Directory);
  return WriteRequestHead(request);
}

TReplyStep TFormPostExchange::TakeReplyHeader(const TReplyHeader& header) {
  FSession.StoreCookies(header.Fields, FCurrentUrl.Host);
  const TReplyMeaning meaning = MeaningOfReply(header, FFollowRedirects);
  if (meaning == TReplyMeaning::Interim) {
    // Each one costs a header read and may store cookies; a server that
    // never stops sending them must not hold the post for ever. An interim
    // reply says nothing about the connection: the final reply decides.
    if (++FInterimReplies > HttpLimits::MaxInterimReplies) throw EIdTooManyInterimReplies();
    return TReplyStep::ReadNextHeader;
  }
  // The limit fails the post: it has no answer to deliver, and ending it
  // quietly would pass the pane's previous reply off as this one's. That
  // reply's body is left unread, so its connection goes too.
  const bool atRedirectLimit = meaning == TReplyMeaning::Redirect && ++FRedirects >= HttpLimits::RedirectMaximum;
  FLastReplyAllowsReuse = !atRedirectLimit && ReplyAllowsReuse(header);
  if (atRedirectLimit) throw EIdTooManyRedirects();

  switch (meaning) {
    case TReplyMeaning::Redirect:
      // An empty or missing Location resolves to the current directory.
      FTarget = header.Value("Location").value_or(std::string());
      if (RedirectSwitchesToGet(header.StatusCode)) FSwitchedToGet = true;
      Tell({TStepReason::Redirect, header.StatusCode, FTarget});
      return TReplyStep::FollowRedirect;
    case TReplyMeaning::Unauthorized:
      if (!FSession.AcceptUnauthorized(header.Values("WWW-Authenticate"), OriginOf(FCurrentUrl)))
        return TReplyStep::FailWithBody;
      Tell({TStepReason::PasswordNext, header.StatusCode, {}});
      return TReplyStep::AcceptBody;
    case TReplyMeaning::Success:
      return TReplyStep::AcceptBody;
    case TReplyMeaning::NoContent:
      return TReplyStep::EndWithoutBody;
    case TReplyMeaning::Interim:  // handled above
    case TReplyMeaning::Failure:
      break;
  }
  return TReplyStep::FailWithBody;
}
