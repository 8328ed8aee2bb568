#pragma once
// The protocol decisions of the form post, with no I/O of its own: which URL
// the next request goes to and with what head, whether the open connection
// may carry it, what each reply header means (read past an interim reply,
// follow a redirect, accept, fail), and the session hooks at their four
// points. What goes in: the URL and lines of a post, the facts about the
// driver's connection, and each reply header as read. What comes out: the
// next request to send, or the step that ends the post.
//
// Everything that moves this state machine lives in this one file: the
// table of what each reply means, the interim replies, the redirect limit,
// the 401 hand-over, connection reuse and the resend of an unanswered
// request.
//
// The driver (TIdHTTP) owns the socket, the reply reader and every wait; it
// asks NextRequest(), sends what it is told, reads a header, hands it to
// TakeReplyHeader() and does what the step says. So every redirect,
// authentication, cookie and reuse case can be run as a table of request and
// reply texts in memory, without a server.
//
// One exchange lives as long as its client: the current URL carries over
// from post to post. The exchange tells its observer, when it has one, why it
// takes each further step (ExchangeObserver.h).

#include <optional>
#include <string>

#include "http/ExchangeObserver.h"
#include "http/HttpConnection.h"
#include "http/HttpSessionHooks.h"
#include "http/ReplyHeader.h"
#include "http/Url.h"
#include "platform/TStringList.h"

// What the driver knows of the connection it holds.
struct TOpenConnection {
  std::string Host;  // as connected to
  int Port = 0;
  // The peer has not closed it, judged without waiting.
  bool StillOpen = false;
};

// One request to send.
struct TRequestStep {
  // Close any open connection and connect to Host and Port first; false:
  // send over the open connection.
  bool Connect = false;
  std::string Host;
  int Port = 0;
  std::string Head;  // request line, header lines and the empty line
  bool SendBody = false;
};

// What a reply header asks of the driver.
enum class TReplyStep {
  ReadNextHeader,      // an interim reply (100): the real one follows
  FollowRedirect,      // throw the body away, cut the reply back, send NextRequest()
  AcceptBody,          // read the body into the reply buffer and end
  EndWithoutBody,      // 204: end at once, the body unread
  FailWithBody,        // read the body as text, then fail with the status line
};

// What a reply header means for the post; MeaningOfReply() holds the one
// table that maps status codes (and a Location) to it.
enum class TReplyMeaning {
  Interim,       // 100: the real reply follows
  Redirect,      // 300 to 399 but 304, or any non-empty Location, when redirects are followed
  NoContent,     // 204: the post ends without reading a body
  Success,       // 200 to 299 but 204: the body is the reply
  Unauthorized,  // 401: the session decides
  Failure,       // everything else fails with the status line
};
TReplyMeaning MeaningOfReply(const TReplyHeader& header, bool followRedirects);
// Connection or Proxy-Connection says keep-alive: the HTTP/1.0 rule (RFC 1945
// knows no persistent connection; keep-alive is what HTTP/1.0 peers agree on).
bool ReplyAllowsReuse(const TReplyHeader& header);

class TFormPostExchange {
public:
  explicit TFormPostExchange(THttpSessionHooks& session) : FSession(session) {}

  // A new post: its URL as typed and its lines (left unchanged).
  void BeginPost(const std::string& url, const TStringList& params, bool followRedirects);

  // The next request of the post. `open` is the driver's connection, if it
  // holds one. Throws EIdUnknownProtocol, EIdIOHandlerPropInvalid,
  // EIdHostRequired or EIdPortRequired before anything is sent.
  TRequestStep NextRequest(const std::optional<TOpenConnection>& open);

  // A reply header for the last request. Throws EIdTooManyInterimReplies,
  // and EIdTooManyRedirects at the redirect limit.
  TReplyStep TakeReplyHeader(const TReplyHeader& header);

  void SetObserver(TExchangeObserver* observer) { FObserver = observer; }

  // The last request failed while it was sent or its header read: `peerEnd`
  // is what the connection saw of its peer, `replyBytesSeen` whether any
  // byte of a reply had come. A request that went over a reused connection
  // and met its close or reset before a single reply byte was never
  // answered: the server had dropped the idle connection as the request went
  // out. That request is sent once more, as it was, on a new connection
  // (what curl and browsers do); the step to send is returned. Anything else
  // (nullopt) fails as it is.
  std::optional<TRequestStep> ResendAfterFailure(TPeerEnd peerEnd, bool replyBytesSeen);

  // At the end of a post, also a failed one: may the connection stay open
  // for the next post to close? `stillOpen` as in TOpenConnection.
  bool MayKeepConnection(bool stillOpen) const { return FLastReplyAllowsReuse && stillOpen; }

  // The form body of the post under way.
  const std::string& Body() const { return FBody; }
  // The merged URL of the last request (user information removed).
  const TUrlParts& CurrentUrl() const { return FCurrentUrl; }

private:
  std::string WriteHead(const TUrlParts& url);

  void Tell(const TExchangeStep& step) const {
    if (FObserver) FObserver->StepTaken(step);
  }

  THttpSessionHooks& FSession;
  TExchangeObserver* FObserver = nullptr;

  // Carried from request to request and from post to post.
  TUrlParts FCurrentUrl;

  // The post under way.
  std::string FBody;
  std::string FTarget;  // the URL of the next request: as typed, then each Location
  bool FFollowRedirects = false;
  bool FSwitchedToGet = false;  // by a 302 or 303: GET without the body
  TRequestStep FLastRequest;    // as sent, for a resend
  int FRedirects = 0;
  int FInterimReplies = 0;  // of the request under way
  // The last final reply said keep-alive, and the connection it came on is
  // the one the driver holds.
  bool FLastReplyAllowsReuse = false;
};
