#pragma once
// The HTTP client of the form post. In: a URL as typed, the parameter lines
// and the reply buffer. Out: the final reply's body in the buffer, or a
// failure from HttpErrors.h. The worker owns one client per run and calls
// Post() on its own thread; Abort() may come from any thread.
//
// Inside: FormBody builds the body, Url splits and merges URLs, RequestHead
// writes the request, ReplyReader reads replies from a ByteSource (a
// SocketConnection here, memory in tests), ReplyDecision chooses what to do,
// and the session hooks (cookies, credentials) join at four points.
// Every post speaks HTTP/1.0 (RFC 1945); a connection is kept only within one
// post, and only while replies say "Connection: keep-alive".

#include <memory>
#include <string>

#include "http/HttpSessionHooks.h"
#include "http/Url.h"
#include "http/WakeSignal.h"
#include "platform/TMemoryStream.h"
#include "platform/TStringList.h"

class TSocketConnection;
class TReplyReader;
struct TReplyHeader;

class TIdHTTP {
public:
  // Cookies are kept by default: without a session the client makes its own
  // TClientSessionState on the system clock. Tests pass one with a fixed
  // clock, or a recording stand-in.
  explicit TIdHTTP(std::unique_ptr<THttpSessionHooks> session = nullptr);
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  bool HandleRedirects = false;

  // Blocks until the exchange ends. May rewrite the values of `params` to
  // their encoded form.
  void Post(const std::string& url, TStringList& params, TMemoryStream& reply);

  // Ends the post under way promptly with EIdPostAborted, and every later
  // one at once. Thread-safe; used only to shut the client down.
  void Abort() { FWake.Raise(); }

private:
  void ChooseConnection(const TUrlParts& url);
  void CloseConnection();
  bool ConnectionReusable() const;
  void SendRequest(const TUrlParts& url, const std::string& method, const std::string* body);
  TReplyHeader ReadReplyHeader(const std::string& host);
  void DiscardRedirectBody(const TReplyHeader& header);

  std::unique_ptr<THttpSessionHooks> FSession;  // never null
  TWakeSignal FWake;

  // Carried from request to request and from post to post.
  TUrlParts FCurrentUrl;
  std::string FConnectionField;
  std::string FContentTypeField;
  std::string FAcceptEncodingField;

  // The one open connection, if any, and where it leads.
  std::unique_ptr<TSocketConnection> FSocket;
  std::unique_ptr<TReplyReader> FReader;
  std::string FConnectedHost;
  int FConnectedPort = 0;
  bool FLastReplyAllowsReuse = false;
};
