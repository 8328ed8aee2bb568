// The form post's decisions, run through the client's real driver over a
// connection scripted in memory: each case is a table of posts, each post
// the replies a server would send and the requests that must go out for
// them, byte for byte, in the manner of curl's test data files. No socket is
// involved; what only sockets show is tested against loopback servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestClient.h"
#include "ExpectedRequest.h"
#include "PostOutcome.h"
#include "RecordingSessionHooks.h"
#include "http/FormPostExchange.h"
#include "doubles/MemoryConnection.h"
#include "http/ReplyReader.h"
#include "http/TIdHTTP.h"
#include "http/cookies/TClientSessionState.h"

namespace {

// One post of the line "a=1": its URL, the replies it meets (one per request
// sent, in order), the requests that must go out and how it must end (as
// PostOutcome.h names it).
struct TPostRow {
  // May be relative: the client keeps its current URL between posts, so "c" after a post to /a/b
  // goes to /a/c.
  std::string Url;
  std::vector<TMemoryReply> Replies;
  // Each in the form Sent() builds, connection line included, so a row also fixes which requests
  // share a connection.
  std::vector<std::string> Requests;
  std::string Outcome;
};

// The posts of one case run in order on one client, so cookies, credentials and the current URL
// carry over from each to the next. That is how a case shows what a reply changes for the post
// after it.
struct TExchangeCase {
  const char* Why;
  std::vector<TPostRow> Posts;
};

// A request as it must go out: "new <host>:<port>" or "same" (the open
// connection), then the bytes.
std::string Sent(const std::string& connection, const std::string& requestLine, const std::string& host,
                 const std::optional<std::string>& body, const std::string& lastLines = "") {
  // The connector records its requests in this same form, so a single string comparison checks
  // both the choice of connection and every byte sent.
  return connection + "\n" + ExpectedRequest(requestLine, host, body, lastLines);
}
const std::string NewSrv = "new srv:80";
const std::string Same = "same";

TMemoryReply Ok(const std::string& body = "ok", const std::string& lines = "") {
  // Extra header lines go before Content-Length and must each end with CR LF, or they would run
  // into it.
  return {"HTTP/1.0 200 OK\r\n" + lines + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}
// Serves for any status that carries a Location, 200 and 404 included. Its four bytes of body must
// be read and dropped before the redirect is followed; when redirects are off, they are what the
// post delivers.
TMemoryReply Moved(int code, const std::string& location, const std::string& lines = "") {
  return {"HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\n" + lines +
          "Content-Length: 4\r\n\r\nskip"};
}
// Takes its argument by value, so marking a reply as kept open never changes the one passed in.
// The flag is what the scripted server does, not what its headers promise, and the two can be set
// against each other.
TMemoryReply KeptOpen(TMemoryReply reply) {
  reply.KeepOpen = true;
  return reply;
}
// The server closes (or resets) the connection after `bytes`: with none, the
// request met the close before any byte of a reply.
TMemoryReply ClosesAfter(const std::string& bytes) { return {bytes}; }
// Unlike ClosesAfter, the connection ends with an error rather than an orderly close, and on a new
// connection the post reports exactly that error.
TMemoryReply ResetsAfter(const std::string& bytes) { return {bytes, false, true}; }
// A complete head with no body: the empty line ends it and the next reply may follow at once in
// the same bytes.
std::string Interim(const std::string& lines = "") { return "HTTP/1.1 100 Continue\r\n" + lines + "\r\n"; }

// Runs the posts of `c` on one client, as the worker keeps one, over one
// scripted connector.
void RunCase(const TExchangeCase& c, TIdHTTP& client, TMemoryConnector& connector) {
  for (std::size_t p = 0; p < c.Posts.size(); ++p) {
    const TPostRow& row = c.Posts[p];
    // Replies are added just before their post, so those of a later post cannot be used up by an
    // earlier one that sends too many requests.
    for (const TMemoryReply& reply : row.Replies) connector.Add(reply);
    // The connector collects requests over the whole case; the counts taken here separate this
    // post's requests and connections from those of the posts before it.
    const std::size_t before = connector.Requests().size();
    const std::size_t connectionsBefore = connector.ConnectionCount();
    const std::string outcome = PostOutcome(client, row.Url);
    const std::vector<std::string> requests(connector.Requests().begin() + static_cast<std::ptrdiff_t>(before),
                                            connector.Requests().end());
    EXPECT_EQ(outcome, row.Outcome) << c.Why << ", post " << p;
    // Every connection opened carried a request: a refused one opens none.
    const auto opened = std::count_if(requests.begin(), requests.end(),
                                      [](const std::string& request) { return request.rfind("new ", 0) == 0; });
    // Compares the connections opened with the requests marked as new. A connection opened for a
    // request that was then refused would leave no request behind and shows up only here.
    EXPECT_EQ(connector.ConnectionCount() - connectionsBefore, static_cast<std::size_t>(opened))
        << c.Why << ", post " << p << ": connections";
    EXPECT_EQ(connector.RepliesLeft(), 0u) << c.Why << ", post " << p << ": replies left unread";
    EXPECT_EQ(requests.size(), row.Requests.size()) << c.Why << ", post " << p;
    // Bounded by both lists, because the size check above does not stop the test when it fails;
    // the requests that exist are still compared one by one.
    for (std::size_t i = 0; i < requests.size() && i < row.Requests.size(); ++i)
      EXPECT_EQ(requests[i], row.Requests[i]) << c.Why << ", post " << p << ", request " << i;
  }
}

void RunCases(const std::vector<TExchangeCase>& cases, bool followRedirects = true) {
  for (const TExchangeCase& c : cases) {
    // Connector and client are made anew for each case, so that cookies or credentials of one case
    // cannot reach the next. The connector is declared first and so outlives the client that uses
    // it.
    TMemoryConnector connector;
    TTestClient client(std::make_unique<TClientSessionState>([] { return std::time_t{1000000000}; }), connector);
    client.HandleRedirects = followRedirects;
    RunCase(c, client, connector);
  }
}

// Whether an unanswered request goes again is decided from what the
// connection saw of its peer's end, not from the kind of failure.
TEST(ResendAfterFailure, DecidesFromTheConnectionsFacts) {
  // Drives the exchange alone, without the client or a connection, and hands it the facts a
  // connection would report. All three must hold for a resend: the connection was reused, the peer
  // closed or reset it, and no byte of a reply had come.
  struct TRow {
    const char* Why;
    bool Reused;  // the request went over the connection of the redirect before it
    TPeerEnd End;
    bool ReplyBytesSeen;
    bool Resent;
  };
  const TRow rows[] = {
      {"a reused connection closed before any reply byte: the server dropped it idle", true, TPeerEnd::Closed,
       false, true},
      {"a reused connection reset before any reply byte: the same", true, TPeerEnd::Reset, false, true},
      {"a close after part of a reply: the request was answered", true, TPeerEnd::Closed, true, false},
      {"a wait that ran out says nothing of a dropped connection", true, TPeerEnd::TimedOut, false, false},
      {"a failure of our own while the connection is open", true, TPeerEnd::None, false, false},
      {"a new connection that closes was really tried", false, TPeerEnd::Closed, false, false},
  };
  for (const TRow& r : rows) {
    auto hooks = std::make_shared<THookRecord>();
    TRecordingSessionHooks session(hooks);
    TFormPostExchange exchange(session);
    TStringList params;
    params.Add("a=1");
    exchange.BeginPost("http://srv/a", params, true);
    // There is no open connection to offer yet, so the first request has to ask for a new one.
    TRequestStep request = exchange.NextRequest(std::nullopt);
    ASSERT_TRUE(request.Connect) << r.Why;
    if (r.Reused) {
      // Reuse can be reached only by way of a redirect, as each post begins on a new connection.
      // The reply must allow keep-alive, or the next step would ask to connect and the row would
      // test nothing.
      const TReplyHeader redirect =
          ReadReplyFromMemory("HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\n\r\n").Header;
      ASSERT_EQ(exchange.TakeReplyHeader(redirect), TReplyStep::FollowRedirect) << r.Why;
      // Offers an open connection to the same host and port that the Location /b resolves to; any
      // other would not be taken.
      request = exchange.NextRequest(TOpenConnection{"srv", 80, true});
      ASSERT_FALSE(request.Connect) << r.Why;
    }
    const std::optional<TRequestStep> again = exchange.ResendAfterFailure(r.End, r.ReplyBytesSeen);
    ASSERT_EQ(again.has_value(), r.Resent) << r.Why;
    if (again) {
      EXPECT_TRUE(again->Connect) << r.Why << ": a resend goes on a new connection";
      // The head must be the one already built, not a new one, so that the server gets the same
      // request it failed to answer.
      EXPECT_EQ(again->Head, request.Head) << r.Why << ": as it was";
      // The same facts are given a second time and must now be refused. This is what keeps a
      // server that closes every connection from being asked for ever.
      EXPECT_FALSE(exchange.ResendAfterFailure(r.End, r.ReplyBytesSeen).has_value()) << r.Why << ": once at most";
    }
  }
}

// The one table of what a reply means, row by row.
TEST(ReplyMeaning, EachStatusAndLocationMapsToOneMeaning) {
  struct TRow {
    const char* Why;
    std::string Header;  // status line and header lines
    bool Follow;
    TReplyMeaning Wanted;
  };
  // The order of the tests shows in the rows. 100 is settled before Location is looked at; a
  // Location with text in it then wins over the status, even for 204 and 404; 304 is kept out of
  // the 3xx range. With redirects off, Location is ignored and a 3xx falls through to failure,
  // while a 200 stays a success.
  const TRow rows[] = {
      {"100 is interim", "HTTP/1.1 100 Continue", true, TReplyMeaning::Interim},
      {"100 stays interim with a Location", "HTTP/1.1 100 Continue\r\nLocation: /x", true, TReplyMeaning::Interim},
      {"301", "HTTP/1.0 301 Moved", true, TReplyMeaning::Redirect},
      {"300 and 399 bound the redirects", "HTTP/1.0 399 X", true, TReplyMeaning::Redirect},
      {"304 is no redirect", "HTTP/1.0 304 Not Modified", true, TReplyMeaning::Failure},
      {"a 200 with a Location is a redirect", "HTTP/1.0 200 OK\r\nLocation: /x", true, TReplyMeaning::Redirect},
      {"a 204 with a Location too", "HTTP/1.0 204 No Content\r\nLocation: /x", true, TReplyMeaning::Redirect},
      {"a 404 with a Location too", "HTTP/1.0 404 Not Found\r\nLocation: /x", true, TReplyMeaning::Redirect},
      {"an empty Location is none", "HTTP/1.0 200 OK\r\nLocation: ", true, TReplyMeaning::Success},
      {"redirects off: a 302 fails", "HTTP/1.0 302 Found", false, TReplyMeaning::Failure},
      {"redirects off: a 200 with a Location succeeds", "HTTP/1.0 200 OK\r\nLocation: /x", false,
       TReplyMeaning::Success},
      {"204", "HTTP/1.0 204 No Content", true, TReplyMeaning::NoContent},
      {"299", "HTTP/1.0 299 X", true, TReplyMeaning::Success},
      {"401", "HTTP/1.0 401 Unauthorized", true, TReplyMeaning::Unauthorized},
      {"407 fails", "HTTP/1.0 407 Proxy Authentication Required", true, TReplyMeaning::Failure},
      {"101 fails", "HTTP/1.1 101 Switching Protocols", true, TReplyMeaning::Failure},
      {"a status that is no number fails", "garbage", true, TReplyMeaning::Failure},
  };
  for (const TRow& row : rows) {
    // The first CR LF ends the row's last line and the second ends the head, which is why the rows
    // themselves carry no final line break.
    const TReplyHeader header = ReadReplyFromMemory(row.Header + "\r\n\r\n").Header;
    EXPECT_EQ(MeaningOfReply(header, row.Follow), row.Wanted) << row.Why;
  }
}

TEST(ReplyAllowsReuse, KeepAliveInConnectionOrProxyConnection) {
  // Here the lines bring their own CR LF and only the empty line is added, so an empty argument
  // still gives a complete head.
  const auto header = [](const std::string& lines) {
    return ReadReplyFromMemory("HTTP/1.0 200 OK\r\n" + lines + "\r\n").Header;
  };
  EXPECT_TRUE(ReplyAllowsReuse(header("Connection: Keep-Alive\r\n")));
  EXPECT_TRUE(ReplyAllowsReuse(header("Proxy-Connection: keep-alive\r\n")));
  EXPECT_FALSE(ReplyAllowsReuse(header("Connection: close\r\n")));
  EXPECT_FALSE(ReplyAllowsReuse(header(""))) << "HTTP/1.0: no header, no reuse";
}

TEST(FormPostExchange, Redirects) {
  const std::string first = "http://srv/first";
  // The method follows from the status: 302 and 303 turn the POST into a GET, while 301, 307, 200
  // and 404 send it again with its body. A GET never turns back within the same post. A new
  // connection is wanted each time because Moved() sends no keep-alive line. Locations resolve
  // against the directory of the current URL: from /app/form.cgi, next.cgi gives /app/next.cgi,
  // ../up.cgi gives /up.cgi, and an empty one gives /app/.
  RunCases({
      {"301 sends the POST with its body again",
       {{first,
         {Moved(301, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "POST /next", "srv", "a=1")},
         "reply: ok"}}},
      {"302 switches to GET without body and length, still with the Content-Type line",
       {{first,
         {Moved(302, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "GET /next", "srv", NoBody)},
         "reply: ok"}}},
      {"303 switches to GET",
       {{first,
         {Moved(303, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "GET /next", "srv", NoBody)},
         "reply: ok"}}},
      {"307 keeps the POST",
       {{first,
         {Moved(307, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "POST /next", "srv", "a=1")},
         "reply: ok"}}},
      {"once switched to GET, later redirects stay GET",
       {{first,
         {Moved(302, "/b"), Moved(307, "/c"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "GET /b", "srv", NoBody),
          Sent(NewSrv, "GET /c", "srv", NoBody)},
         "reply: ok"}}},
      {"the next post is a POST again after a switch to GET",
       {{first,
         {Moved(302, "/b"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "GET /b", "srv", NoBody)},
         "reply: ok"},
        {first, {Ok("2")}, {Sent(NewSrv, "POST /first", "srv", "a=1")}, "reply: 2"}}},
      {"a 200 with a Location is followed",
       {{first,
         {Moved(200, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "POST /next", "srv", "a=1")},
         "reply: ok"}}},
      {"a 404 with a Location is followed too",
       {{first,
         {Moved(404, "/next"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "POST /next", "srv", "a=1")},
         "reply: ok"}}},
      {"a relative Location resolves against the current directory",
       {{"http://srv/app/form.cgi",
         {Moved(302, "next.cgi?z=1"), Ok()},
         {Sent(NewSrv, "POST /app/form.cgi", "srv", "a=1"), Sent(NewSrv, "GET /app/next.cgi?z=1", "srv", NoBody)},
         "reply: ok"}}},
      {"an empty Location of a 3xx resolves to the current directory",
       {{"http://srv/app/form.cgi",
         {Moved(301, ""), Ok()},
         {Sent(NewSrv, "POST /app/form.cgi", "srv", "a=1"), Sent(NewSrv, "POST /app/", "srv", "a=1")},
         "reply: ok"}}},
      {"a Location with ../ climbs one directory",
       {{"http://srv/app/form.cgi",
         {Moved(302, "../up.cgi"), Ok()},
         {Sent(NewSrv, "POST /app/form.cgi", "srv", "a=1"), Sent(NewSrv, "GET /up.cgi", "srv", NoBody)},
         "reply: ok"}}},
      {"a redirect to another host and port",
       {{first,
         {Moved(301, "http://other:8080/x"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent("new other:8080", "POST /x", "other:8080", "a=1")},
         "reply: ok"}}},
      {"a redirect to https fails before anything more is sent",
       {{first,
         {Moved(302, "https://srv/")},
         {Sent(NewSrv, "POST /first", "srv", "a=1")},
         "fails: IOHandler value is not valid"}}},
      {"a redirect to a URL without scheme or port after an http URL keeps port 80",
       {{first,
         {Moved(301, "//x"), Ok()},
         {Sent(NewSrv, "POST /first", "srv", "a=1"), Sent(NewSrv, "POST //x", "srv", "a=1")},
         "reply: ok"}}},
      {"304 is no redirect",
       {{first,
         {{"HTTP/1.0 304 Not Modified\r\n\r\n"}},
         {Sent(NewSrv, "POST /first", "srv", "a=1")},
         "fails: HTTP/1.0 304 Not Modified | "}}},
  });
}

// With redirects off a Location changes nothing: the body "skip", otherwise thrown away, is
// delivered with the 200 and goes into the failure with the 302.
TEST(FormPostExchange, RedirectsTurnedOff) {
  RunCases(
      {
          {"a 302 then fails with its status line and body",
           {{"http://srv/",
             {Moved(302, "/x")},
             {Sent(NewSrv, "POST /", "srv", "a=1")},
             "fails: HTTP/1.0 302 Moved | skip"}}},
          {"a 200 with a Location is then just a success",
           {{"http://srv/", {Moved(200, "/x")}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: skip"}}},
      },
      false);
}

// A chain of `count` redirects from /r0 to /r<count>, and the requests the
// first `sent` of them cause.
TPostRow RedirectChain(int count, int sent, const std::string& outcome) {
  TPostRow row;
  row.Url = "http://srv/r0";
  // Reply i sends the client on to /r(i+1), so the request that each reply answers can be told
  // from its path.
  for (int i = 0; i < count; ++i) row.Replies.push_back(Moved(301, "/r" + std::to_string(i + 1)));
  // One more request than there are redirects means that the last one was followed, and that
  // request needs an answer. For 14 and 15 the script is 14 redirects and "final"; for 15 and 15
  // it is 15 redirects and nothing after them.
  if (sent > count) row.Replies.push_back(Ok("final"));  // the reply to the last redirect
  // The paths run from /r0 to /r(sent-1). In the chain of 15 the last request is /r14: its reply
  // names /r15, which must never be asked for.
  for (int i = 0; i < sent; ++i) row.Requests.push_back(Sent(NewSrv, "POST /r" + std::to_string(i), "srv", "a=1"));
  row.Outcome = outcome;
  return row;
}

TEST(FormPostExchange, RedirectLimit) {
  // The limit lies between these rows: 14 redirects make 15 requests and succeed, while the 15th
  // redirect is read but ends the post. The last case runs the longest allowed chain twice on one
  // client, which would fail if the count were carried over.
  RunCases({
      {"14 redirects are followed: 15 requests", {RedirectChain(14, 15, "reply: final")}},
      // The 15th redirect reply is not followed: the post fails and says so,
      // rather than end with nothing as if that were the answer.
      {"the 15th redirect fails the post",
       {RedirectChain(15, 15, "fails: The server redirected 15 times; the post was stopped.")}},
      {"the count starts again with each post",
       {RedirectChain(14, 15, "reply: final"), RedirectChain(14, 15, "reply: final")}},
  });
}

TEST(FormPostExchange, InterimReplies) {
  std::string ten;
  // Each interim reply sets a cookie of its own, so the Cookie line of a later request shows which
  // of them were really processed and not merely skipped.
  for (int i = 0; i < 10; ++i) ten += Interim("Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "\r\n");
  const std::string eleven = ten + Interim("Set-Cookie: c10=10\r\n");
  const std::string ok = Ok().Bytes;
  // The order is the one in which the cookies were set. c10 is absent because it belongs to the
  // eleventh reply, which is scripted only where the post fails.
  const std::string cookies = "Cookie: c0=0; c1=1; c2=2; c3=3; c4=4; c5=5; c6=6; c7=7; c8=8; c9=9\r\n";
  // The last case reads twenty interim replies in one post, ten before the redirect and ten before
  // the final reply, and still succeeds; a count kept per post would stop it at the eleventh. Its
  // second request already carries the cookies, so they are stored as each reply is read, not when
  // the post ends.
  RunCases({
      {"one 100 Continue is read past",
       {{"http://srv/", {{Interim() + ok}}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: ok"}}},
      {"ten are read past, and their cookies are kept",
       {{"http://srv/", {{ten + ok}}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: ok"},
        {"http://srv/", {Ok()}, {Sent(NewSrv, "POST /", "srv", "a=1", cookies)}, "reply: ok"}}},
      {"the eleventh fails the post",
       {{"http://srv/",
         {{eleven + ok}},
         {Sent(NewSrv, "POST /", "srv", "a=1")},
         "fails: More than 10 interim replies to one request."}}},
      {"the count is per request: ten before each of two replies",
       {{"http://srv/a",
         {{ten + Moved(302, "/b").Bytes}, {ten + ok}},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "GET /b", "srv", NoBody, cookies)},
         "reply: ok"}}},
  });
}

TEST(FormPostExchange, ConnectionReuse) {
  const std::string keepAlive = "Connection: keep-alive\r\n";
  // Reuse needs all of these: the final reply allows keep-alive, its body was read to the end, the
  // connection is still open, and the next URL has the same host and port. The cases take them
  // away one at a time, and those that want a new connection although the headers agree often
  // leave the old one open, so a wrong reuse would show as "same". For the body the edge is 1 MiB:
  // 1048576 bytes are read out, while at 1048577 the connection is given up.
  RunCases({
      {"a keep-alive redirect to the same host and port uses the open connection",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "/b", keepAlive)), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"host names compare with letter case ignored",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "http://SRV/b", keepAlive)), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "POST /b", "SRV", "a=1")},
         "reply: ok"}}},
      {"Proxy-Connection: keep-alive allows reuse too, any letter case, trimmed",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "/b", "Proxy-Connection:  Keep-Alive \r\n")), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"without keep-alive the redirect takes a new connection",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "/b")), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"keep-alive, but the server closed: a new connection",
       {{"http://srv/a",
         {Moved(301, "/b", keepAlive), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"keep-alive, but another port: a new connection",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "http://srv:81/b", keepAlive)), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent("new srv:81", "POST /b", "srv:81", "a=1")},
         "reply: ok"}}},
      {"keep-alive, but another host: a new connection",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "http://other/b", keepAlive)), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent("new other:80", "POST /b", "other", "a=1")},
         "reply: ok"}}},
      {"a keep-alive interim reply alone allows nothing: the final reply decides",
       {{"http://srv/a",
         {KeptOpen({Interim(keepAlive) + Moved(301, "/b").Bytes}), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      // A server may drop an idle kept-alive connection just as the next
      // request goes out. Without a byte of a reply nothing was answered, so
      // the request goes once more, as it was, on a new connection.
      {"a close before the status line on a reused connection: the GET goes once more on a new one",
       {{"http://srv/a",
         {KeptOpen(Moved(302, "/count", keepAlive)), ClosesAfter(""), Ok("counted")},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "GET /count", "srv", NoBody),
          Sent(NewSrv, "GET /count", "srv", NoBody)},
         "reply: counted"}}},
      {"a POST resent after a 307 goes once more with its body",
       {{"http://srv/a",
         {KeptOpen(Moved(307, "/b", keepAlive)), ClosesAfter(""), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "POST /b", "srv", "a=1"),
          Sent(NewSrv, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"a reset before the status line on a reused connection: sent once more too",
       {{"http://srv/a",
         {KeptOpen(Moved(301, "/b", keepAlive)), ResetsAfter(""), Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "POST /b", "srv", "a=1"),
          Sent(NewSrv, "POST /b", "srv", "a=1")},
         "reply: ok"}}},
      {"a close before the status line on a new connection fails as before",
       {{"http://srv/a",
         {ClosesAfter("")},
         {Sent(NewSrv, "POST /a", "srv", "a=1")},
         "fails: Connection Closed Gracefully."}}},
      {"a reset before the status line on a new connection fails with the reset",
       {{"http://srv/a",
         {ResetsAfter("")},
         {Sent(NewSrv, "POST /a", "srv", "a=1")},
         "fails: Socket Error # 10054\r\nConnection reset by peer."}}},
      {"the resend is made once: its own close fails the post",
       {{"http://srv/a",
         {KeptOpen(Moved(302, "/b", keepAlive)), ClosesAfter(""), ClosesAfter("")},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "GET /b", "srv", NoBody),
          Sent(NewSrv, "GET /b", "srv", NoBody)},
         "fails: Connection Closed Gracefully."}}},
      {"a close after a partial status line on a reused connection was an answer: it fails",
       {{"http://srv/a",
         {KeptOpen(Moved(302, "/b", keepAlive)), ClosesAfter("HTTP/1.0 20")},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "GET /b", "srv", NoBody)},
         "fails: Connection Closed Gracefully."}}},
      {"a close after an interim reply on a reused connection fails too",
       {{"http://srv/a",
         {KeptOpen(Moved(302, "/b", keepAlive)), ClosesAfter(Interim())},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "GET /b", "srv", NoBody)},
         "fails: Connection Closed Gracefully."}}},
      {"a keep-alive redirect body past 1 MiB is dropped one byte past the limit: the redirect takes a new connection",
       {{"http://srv/a",
         {KeptOpen({"HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\nContent-Length: " +
                    std::to_string((1 << 20) + 1) + "\r\n\r\n" + std::string((1 << 20) + 1, 'x')}),
          Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "GET /b", "srv", NoBody)},
         "reply: ok"}}},
      {"a keep-alive redirect body of exactly 1 MiB is read to its end and the connection kept",
       {{"http://srv/a",
         {KeptOpen({"HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\nContent-Length: " +
                    std::to_string(1 << 20) + "\r\n\r\n" + std::string(1 << 20, 'x')}),
          Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(Same, "GET /b", "srv", NoBody)},
         "reply: ok"}}},
      {"a keep-alive redirect body that never ends is given up at its wait limit: a new connection",
       {{"http://srv/a",
         {KeptOpen({"HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\nContent-Length: 9\r\n\r\npart"}),
          Ok()},
         {Sent(NewSrv, "POST /a", "srv", "a=1"), Sent(NewSrv, "GET /b", "srv", NoBody)},
         "reply: ok"}}},
      {"two posts in a row never share a connection",
       {{"http://srv/", {KeptOpen(Ok("1", keepAlive))}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: 1"},
        {"http://srv/", {Ok("2")}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: 2"}}},
  });
}

TEST(FormPostExchange, CookiesAcrossRequests) {
  // A cookie's path is compared with the directory of the request. In the last case the path is
  // /app/: a post to /app has the directory / and gets no cookie, while /app/b has the directory
  // /app/ and gets it. The case before it shows that cookies are stored even when the post itself
  // fails.
  RunCases({
      {"set by a redirect reply, sent on the redirected request",
       {{"http://srv/login",
         {Moved(302, "/app/home", "Set-Cookie: sid=7; path=/app\r\n"), Ok()},
         {Sent(NewSrv, "POST /login", "srv", "a=1"), Sent(NewSrv, "GET /app/home", "srv", NoBody, "Cookie: sid=7\r\n")},
         "reply: ok"}}},
      {"a host-only cookie does not follow a redirect to another host",
       {{"http://srv/",
         {Moved(302, "http://other/", "Set-Cookie: sid=7\r\n"), Ok()},
         {Sent(NewSrv, "POST /", "srv", "a=1"), Sent("new other:80", "GET /", "other", NoBody)},
         "reply: ok"}}},
      {"cookies of an error reply are kept for the next post",
       {{"http://srv/",
         {{"HTTP/1.0 500 Oops\r\nSet-Cookie: e=1\r\nContent-Length: 0\r\n\r\n"}},
         {Sent(NewSrv, "POST /", "srv", "a=1")},
         "fails: HTTP/1.0 500 Oops | "},
        {"http://srv/", {Ok()}, {Sent(NewSrv, "POST /", "srv", "a=1", "Cookie: e=1\r\n")}, "reply: ok"}}},
      {"the Cookie line is chosen for the directory, not the document",
       {{"http://srv/app/a",
         {Ok("ok", "Set-Cookie: p=1; path=/app/\r\n")},
         {Sent(NewSrv, "POST /app/a", "srv", "a=1")},
         "reply: ok"},
        {"http://srv/app", {Ok()}, {Sent(NewSrv, "POST /app", "srv", "a=1")}, "reply: ok"},
        {"http://srv/app/b", {Ok()}, {Sent(NewSrv, "POST /app/b", "srv", "a=1", "Cookie: p=1\r\n")}, "reply: ok"}}},
  });
}

TEST(FormPostExchange, BasicAuthorization) {
  // The page "login" is what tells the two endings apart: it is delivered as a reply when the
  // challenge is accepted and becomes part of the failure when it is not.
  const TMemoryReply basic401 = {
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\nContent-Length: 5\r\n\r\nlogin"};
  // The Base64 form of "u:pw", the user and password in the URLs below.
  const std::string authorization = "Authorization: Basic dTpwdw==\r\n";
  // Credentials from a URL are held back until a Basic challenge from the same origin is accepted,
  // and even then the current post is not repeated: it ends with the 401's page, and the line goes
  // out from the next post on. An origin includes the port, so a redirect from srv to srv:81 drops
  // the line. A user without a password is not enough to accept the challenge.
  RunCases({
      {"an accepted 401 delivers its page; the next post carries the Authorization line",
       {{"http://u:pw@srv/a", {basic401}, {Sent(NewSrv, "POST /a", "srv", "a=1")}, "reply: login"},
        {"http://srv/b", {Ok()}, {Sent(NewSrv, "POST /b", "srv", "a=1", authorization)}, "reply: ok"}}},
      {"user information goes out nowhere, also not on a relative URL after it",
       {{"http://u:pw@srv/a/b", {Ok()}, {Sent(NewSrv, "POST /a/b", "srv", "a=1")}, "reply: ok"},
        {"c", {Ok()}, {Sent(NewSrv, "POST /a/c", "srv", "a=1")}, "reply: ok"}}},
      {"a 401 without a password fails with the status line and its page",
       {{"http://u@srv/",
         {basic401},
         {Sent(NewSrv, "POST /", "srv", "a=1")},
         "fails: HTTP/1.1 401 Unauthorized | login"}}},
      {"a 401 whose challenge is not Basic fails",
       {{"http://u:pw@srv/",
         {{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=x\r\nContent-Length: 0\r\n\r\n"}},
         {Sent(NewSrv, "POST /", "srv", "a=1")},
         "fails: HTTP/1.1 401 Unauthorized | "}}},
      {"a 401 from another host than the credentials' fails, and nothing is sent there",
       {{"http://u:pw@srv/",
         {Moved(302, "http://other/"), basic401},
         {Sent(NewSrv, "POST /", "srv", "a=1"), Sent("new other:80", "GET /", "other", NoBody)},
         "fails: HTTP/1.1 401 Unauthorized | login"}}},
      {"the Authorization line stays with its origin across a redirect",
       {{"http://u:pw@srv/", {basic401}, {Sent(NewSrv, "POST /", "srv", "a=1")}, "reply: login"},
        {"http://srv/",
         {Moved(302, "http://srv:81/"), Ok()},
         {Sent(NewSrv, "POST /", "srv", "a=1", authorization), Sent("new srv:81", "GET /", "srv:81", NoBody)},
         "reply: ok"}}},
      {"a 407 always fails",
       {{"http://u:pw@srv/",
         {{"HTTP/1.0 407 Proxy Authentication Required\r\nWWW-Authenticate: Basic realm=x\r\n\r\n"}},
         {Sent(NewSrv, "POST /", "srv", "a=1")},
         "fails: HTTP/1.0 407 Proxy Authentication Required | "}}},
  });
}

TEST(FormPostExchange, FailuresBeforeAnythingIsSent) {
  // Rows with no replies and no requests also make RunCase check that no connection was opened. In
  // the last case the ftp URL names no port and takes over 8080 from the post before it, and the
  // scheme itself does not stop the request.
  RunCases({
      {"a relative first post has no port", {{"srv/form.cgi", {}, {}, "fails: Unknown Protocol"}}},
      {"https, any letter case", {{"HTTPS://srv/", {}, {}, "fails: IOHandler value is not valid"}}},
      {"an empty host", {{"http:///x", {}, {}, std::string("fails: ") + EIdHostRequired::HostRequiredText}}},
      {"port 0", {{"http://srv:0/", {}, {}, std::string("fails: ") + EIdPortRequired::PortRequiredText}}},
      {"after an http post, ftp without a port keeps the current port",
       {{"http://srv:8080/a", {Ok()}, {Sent("new srv:8080", "POST /a", "srv:8080", "a=1")}, "reply: ok"},
        {"ftp://srv/b", {Ok()}, {Sent("new srv:8080", "POST /b", "srv:8080", "a=1")}, "reply: ok"}}},
  });
}

// Pasted URLs and Locations holding control bytes: such a request is not
// sent at all, and no connection is opened for it; the next post of the
// same client works.
TEST(FormPostExchange, ControlBytesFromOutsideNeverReachTheWire) {
  // Builds a case of two posts. The first must fail with nothing sent; the second shows that the
  // refused URL has left nothing behind in the client that would disturb a later post.
  const auto refused = [](const char* why, const std::string& url, const std::string& failure) {
    return TExchangeCase{why,
                         {{url, {}, {}, "fails: " + failure},
                          {"http://srv/next", {Ok("next")}, {Sent(NewSrv, "POST /next", "srv", "a=1")}, "reply: next"}}};
  };
  // The same for a Location: the first request is already out when the reply names the bad target,
  // so one request is wanted here and the failure comes before the second.
  const auto refusedRedirect = [](const char* why, const std::string& location, const std::string& failure) {
    return TExchangeCase{why,
                         {{"http://srv/start",
                           {{"HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"}},
                           {Sent(NewSrv, "POST /start", "srv", "a=1")},
                           "fails: " + failure},
                          {"http://srv/next", {Ok("next")}, {Sent(NewSrv, "POST /next", "srv", "a=1")}, "reply: next"}}};
  };
  // The rows add the byte's value in decimal and a full stop, so a CR gives "#13." and a TAB
  // "#9.".
  const std::string path = "Request not sent: the URL's path holds the control character #";
  const std::string host = "Request not sent: the URL's host holds the control character #";
  // The message names the first control byte found, so CR LF is reported as 13 and not 10. The
  // Location with a NUL is built with its length of 5, since a plain literal would end after "/n".
  // Blanks and bytes above 127 are no control bytes to this check and pass unchanged, as the last
  // case shows.
  RunCases({
      refused("CR LF in a pasted URL would write headers and smuggle a second request",
              "http://srv/a\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.0", path + "13."),
      refused("a trailing newline of a pasted URL", "http://srv/trail\n", path + "10."),
      refused("a TAB in the query", "http://srv/a?b=\tc", path + "9."),
      refused("the byte 1", "http://srv/a\x01", path + "1."),
      refused("the byte 127", "http://srv/a\x7f", path + "127."),
      refused("CR LF in the host is refused before any look-up", "http://srv\r\nX-Injected: yes/", host + "13."),
      refusedRedirect("a Location with a lone CR fails the redirect; only the first request went out",
                      "/next\rX-Injected: yes", path + "13."),
      refusedRedirect("a Location with a NUL", std::string("/n\0ul", 5), path + "0."),
      refusedRedirect("a Location whose host holds a control byte", "http://evil\x01host/", host + "1."),
      {"blanks and bytes above 127 still go out as typed",
       {{"http://srv/a b\xe9\x80", {Ok()}, {Sent(NewSrv, "POST /a b\xe9\x80", "srv", "a=1")}, "reply: ok"}}},
  });
}

// The hooks are called at their four points, in order, with the merged URL's
// parts; the exchange alone makes these calls.
TEST(FormPostExchange, SessionHooksAtTheirPoints) {
  // Shared between the test and the hooks, because the hooks object is handed over to the client
  // and the test still has to read the calls afterwards.
  auto record = std::make_shared<THookRecord>();
  // Two requests are enough to reach all the hooks: an interim reply and a redirect answer the
  // first, and a 401 answers the second.
  TMemoryConnector connector(
      {{Interim("Set-Cookie: c=0\r\n") + Moved(302, "/c/d", "Set-Cookie: r=1\r\n").Bytes},
       {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic x\r\n\r\n"}});
  TTestClient client(std::make_unique<TRecordingSessionHooks>(record), connector);
  client.HandleRedirects = true;
  // The credentials and the challenge would suit each other, yet the post fails: whether a 401 is
  // accepted is decided by the hooks, and these do not accept it.
  EXPECT_EQ(PostOutcome(client, "http://u:pw@srv:81/a/b"), "fails: HTTP/1.0 401 Unauthorized | ");
  // Credentials are taken once, at the start of the post. Each request then asks for its
  // Authorization value and its cookies, in that order, and each reply head is offered to
  // StoreCookies, the interim one included. The 401 goes to StoreCookies before
  // AcceptUnauthorized. Authorization is asked for by scheme, host and port, cookies by host and
  // directory alone: /a/b gives /a/ and /c/d gives /c/.
  const std::vector<std::string> wanted = {
      "TakeCredentials http|srv|81 u:pw",
      "AuthorizationValue http|srv|81",
      "CookieValue srv /a/",
      "StoreCookies srv [Set-Cookie=c=0]",
      "StoreCookies srv [Location=/c/d] [Set-Cookie=r=1] [Content-Length=4]",
      "AuthorizationValue http|srv|81",
      "CookieValue srv /c/",
      "StoreCookies srv [WWW-Authenticate=Basic x]",
      "AcceptUnauthorized http|srv|81 [Basic x]",
  };
  // Comparing the whole list catches a call that is missing, repeated or out of order, which a
  // search for single calls would let through.
  EXPECT_EQ(record->Calls, wanted);
}

}  // namespace
