#pragma once
// The HTTP client of the form post. In: a URL as typed, the parameter lines
// and the reply buffer. Out: the final reply's body in the buffer, or a
// failure from HttpErrors.h. The worker owns one client per run and calls
// Post() on its own thread. The worker also owns the wake signal it hands
// the client: raising it, from any thread, is how a post is stopped.
//
// The client is a thin driver: TFormPostExchange makes every protocol
// decision (URLs, request heads, redirects, 401, cookies, reuse), and the
// client does what it is told with the one open connection (from its
// connector: sockets, or a script in memory for tests), the ReplyReader on
// it and the waits. Every post speaks HTTP/1.0 (RFC 1945); a connection is
// kept only within one post, and only while replies say "Connection:
// keep-alive". An observer, when one is set, hears what happens on the wire
// (ExchangeObserver.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/ExchangeObserver.h"
#include "http/FormPostExchange.h"
#include "http/HttpConnection.h"
#include "http/HttpSessionHooks.h"
#include "http/WakeSignal.h"
#include "platform/TMemoryStream.h"
#include "platform/TStringList.h"

class TDeadlineByteSource;
class TReplyReader;
struct TReplyHeader;

class TIdHTTP {
public:
  // `session` keeps what goes from request to request (the worker's
  // cookies and credentials; a test's recording stand-in). Once `wake` is
  // raised, the post under way ends promptly with EIdPostAborted, and so
  // does every later one while it stays raised (for good, or until rearmed).
  // Connections come from `connector`: sockets unless a test scripts them.
  // `wake` and `connector` must outlive the client.
  TIdHTTP(std::unique_ptr<THttpSessionHooks> session, TWakeSignal& wake,
          THttpConnector& connector = SocketConnector());
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  bool HandleRedirects = false;

  // Hears every step of every later post (ExchangeObserver.h); null: none.
  // Must outlive the posts it hears.
  void SetObserver(TExchangeObserver* observer);

  // Blocks until the exchange ends. The lines are read, never changed.
  void Post(const std::string& url, const TStringList& params, TMemoryStream& reply);

  // The connector of the program: every connection a TCP socket.
  static THttpConnector& SocketConnector();

private:
  void RunRequests(TMemoryStream& reply, std::int64_t start);
  // Sends the request and reads its final header; a request that the
  // exchange says to send again goes once more on a new connection.
  TReplyStep SendAndReadHeader(TRequestStep request, TReplyHeader& header);
  void Connect(const TRequestStep& request);
  void SendRequest(const TRequestStep& request);
  // Reads headers until one that is not interim; returns its step.
  TReplyStep ReadFinalHeader(TReplyHeader& header);
  void FinishPost(TReplyStep step, const TReplyHeader& header, TMemoryStream& reply);
  void DropRedirectBody(const TReplyHeader& header, TMemoryStream& reply, std::int64_t start);
  std::optional<TOpenConnection> OpenConnection() const;
  bool StillOpen() const;
  void CloseConnection();

  std::unique_ptr<THttpSessionHooks> FSession;  // never null
  THttpConnector& FConnector;
  TWakeSignal& FWake;
  TFormPostExchange FExchange;
  TExchangeObserver* FObserver;  // never null: one that hears nothing when none was set

  // The one open connection, if any, and where it leads. The reader reads
  // through the deadline, which bounds a redirect body's discard.
  std::unique_ptr<THttpConnection> FConnection;
  std::unique_ptr<TDeadlineByteSource> FDeadline;
  std::unique_ptr<TReplyReader> FReader;
  std::string FConnectedHost;
  int FConnectedPort = 0;
};
