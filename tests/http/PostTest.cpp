// The form post against a scripted server on 127.0.0.1: the bytes that go
// out, the decisions on the replies that come back, and the failures.

#include <gtest/gtest.h>


#include <functional>
#include <typeinfo>

#include "ExpectedRequest.h"
#include "PostOutcome.h"
#include "TestClient.h"
#include "RecordingSessionHooks.h"
#include "RefusingPort.h"
#include "ScriptedServer.h"
#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"

namespace {

using namespace std::chrono_literals;

// Content-Length is counted from `body`, so OkText("done") announces 4 bytes and the client can
// finish without waiting for the close. `extra` goes in as it stands between the status line and
// Content-Length, so each header line in it must bring its own CRLF.
std::string OkText(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.0 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The announced length of 4 is the length of the fixed body "skip"; change one and the other must
// follow. A client that failed to throw a redirect's body away would show "skip" in its reply.
// `extra` needs a CRLF after each line and lands between Location and Content-Length, an order
// that HooksAreCalledAtTheirFourPoints spells out in its wanted calls.
std::string Redirect(int code, const std::string& location, const std::string& extra = "") {
  return "HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\n" + extra +
         "Content-Length: 4\r\n\r\nskip";
}

// Holds one server, one client on a recording session and one reply buffer for tests that need a
// single conversation. Tables and second halves of tests build their own server and client
// instead, so that leftover scripts, connections or session state from one case can't reach the
// next.
class PostTest : public ::testing::Test {
protected:
  // Following redirects is off in a new client, so every client made locally in a test has to turn
  // it on for itself.
  PostTest() { Client.HandleRedirects = true; }

  // Posts through the fixture's client into the shared Reply, which is not emptied between calls:
  // two posts that return "1" and "2" leave "12" there. A failure of the post passes through to
  // the test.
  void Post(const std::string& url, std::initializer_list<const char*> lines = {"a=1"}) {
    TStringList params;
    for (const char* line : lines) params.Add(line);
    Client.Post(url, params, Reply);
  }
  // The request line of request `i`.
  std::string RequestLine(std::size_t i) const {
    // Works on its own copy of the requests. An index past the end gives "(none)", so a request
    // that never came shows up as a readable mismatch rather than a read out of range.
    const auto requests = Server.Requests();
    return i < requests.size() ? requests[i].substr(0, requests[i].find("\r\n")) : "(none)";
  }

  TScriptedServer Server;
  // The client takes ownership of the session, so the test keeps the shared record to set the
  // session's answers and read its calls. It must stay declared before Client, whose initializer
  // uses it: members are built in the order of declaration.
  std::shared_ptr<THookRecord> Hooks = std::make_shared<THookRecord>();
  TTestClient Client{std::make_unique<TRecordingSessionHooks>(Hooks)};
  TMemoryStream Reply;
};

TEST_F(PostTest, ExampleRequestArrivesByteForByte) {
  TTestClient client;  // first post of a run, no session
  Server.Reply(OkText("done"));
  TStringList params;
  for (const char* line : {"a", "a=1", "b c", "b c=x&y"}) params.Add(line);
  client.Post(Server.Url("/app/form.cgi?id=7#top"), params, Reply);
  ASSERT_TRUE(Server.WaitForRequests(1, 5s));
  const std::string port = std::to_string(Server.Port());
  // The wanted text pins three rules: the fragment "#top" is not sent, the lines are joined with
  // "&", and nothing in them is escaped. The blank in "b c" and the "&" inside "b c=x&y" therefore
  // go out as they are.
  EXPECT_EQ(Server.Requests()[0], ExpectedRequest("POST /app/form.cgi?id=7", "127.0.0.1:" + port, "a&a=1&b c&b c=x&y"));
  EXPECT_EQ(BodyOf(Reply), "done");
  // The position is left behind the last byte written, 4 for "done", which is why a later post
  // into the same buffer appends.
  EXPECT_EQ(Reply.Position(), 4);
}

TEST_F(PostTest, LocalhostAndRelativeUrlsAfterAFirstPost) {
  Server.Reply(OkText("1"));
  Server.Reply(OkText("2"));
  Post("http://LocalHost:" + std::to_string(Server.Port()) + "/app/form.cgi");
  // Has neither scheme nor host, so it is resolved against the URL of the post before:
  // "/app/form.cgi" loses its last segment and "/app/" takes "next.cgi?z=1". The same text as a
  // first post would fail, as the "relative first post" row of FailuresTable shows.
  Post("next.cgi?z=1");
  EXPECT_EQ(RequestLine(1), "POST /app/next.cgi?z=1 HTTP/1.0");
  EXPECT_NE(Server.Requests()[1].find("\r\nHost: LocalHost:"), std::string::npos) << "the host goes out as typed";
}

struct TRedirectCase {
  const char* Why;
  int Code;
  std::string SecondMethod;
  bool SecondHasBody;
};

// Each row answers the first request with one redirect code and checks what the second request
// looks like. Only 302 and 303 turn the POST into a GET; the other codes in the table, 200 and 201
// with a Location among them, repeat the method and the body.
TEST_F(PostTest, RedirectCodes) {
  const TRedirectCase cases[] = {
      {"301 resends the POST with its body", 301, "POST", true},
      {"302 switches to GET without a body", 302, "GET", false},
      {"303 switches to GET without a body", 303, "GET", false},
      {"307 resends the POST", 307, "POST", true},
      {"300 is a redirect too", 300, "POST", true},
      {"a 200 with a Location is followed", 200, "POST", true},
      {"a 201 with a Location is followed", 201, "POST", true},
  };
  for (const TRedirectCase& c : cases) {
    TScriptedServer server;
    TTestClient client;
    client.HandleRedirects = true;
    server.Reply(Redirect(c.Code, "/next"));
    server.Reply(OkText("ok"));
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    client.Post(server.Url("/first"), params, reply);
    EXPECT_EQ(BodyOf(reply), "ok") << c.Why << ": the redirect body is thrown away";
    ASSERT_TRUE(server.WaitForRequests(2, 5s)) << c.Why;
    const std::string second = server.Requests()[1];
    EXPECT_EQ(second.substr(0, second.find(' ')), c.SecondMethod) << c.Why;
    EXPECT_EQ(second.find("Content-Length") != std::string::npos, c.SecondHasBody) << c.Why << "\n" << second;
    // The size is tested first because the subtraction is unsigned: for a request under 3 bytes it
    // would wrap to a huge offset and substr would throw.
    EXPECT_EQ(second.size() >= 3 && second.substr(second.size() - 3) == "a=1", c.SecondHasBody) << c.Why;
    // Checked for every row, so the GET after a 302 or 303 also keeps the Content-Type header
    // although it has no body and no Content-Length.
    EXPECT_NE(second.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << c.Why;
    // "/next" must start right after the method and one blank: at index 4 for "GET /next", at 5
    // for "POST /next". A full URL in the request line would push it further along and fail.
    EXPECT_EQ(second.substr(0, second.find("\r\n")).find("/next"), c.SecondMethod.size() + 1) << c.Why;
  }
}

// Pins the limit from both sides. With 14 redirects the 15th request gets the final reply; with
// more, the 15th reply is itself a redirect and ends the post, so no 16th request goes out.
TEST_F(PostTest, FourteenRedirectsAreFollowedTheFifteenthFails) {
  for (int i = 0; i < 14; ++i) Server.Reply(Redirect(302, "/r" + std::to_string(i + 1)));
  Server.Reply(OkText("final"));
  Post(Server.Url("/r0"));
  EXPECT_EQ(BodyOf(Reply), "final") << "14 redirects are followed";
  EXPECT_EQ(Server.Requests().size(), 15u);

  TScriptedServer server;
  TTestClient client;
  client.HandleRedirects = true;
  for (int i = 0; i < 16; ++i) server.Reply(Redirect(301, "/r" + std::to_string(i + 1)));
  TStringList params;
  params.Add("a=1");
  TMemoryStream reply;
  reply.Write("kept", 4);  // written from the position the buffer had
  // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
  // exception and checks its type.
  EXPECT_THROW(
      {
        try {
          client.Post(server.Url("/r0"), params, reply);
        } catch (const EIdTooManyRedirects& e) {
          EXPECT_EQ(e.Message(), "The server redirected 15 times; the post was stopped.");
          throw;
        }
      },
      EIdTooManyRedirects);
  EXPECT_EQ(reply.Size(), 4) << "the 15th redirect adds nothing to the reply";
  EXPECT_EQ(server.Requests().size(), 15u) << "at most 15 requests";

  // The next post on the same client works.
  server.Reply(OkText("after"));
  TMemoryStream next;
  // Of the 16 scripted redirects the failed post used 15, so this post first meets the one left
  // over, follows it to "/r16" and only then gets "after". That works only if the count of
  // redirects starts afresh with each post.
  client.Post(server.Url("/after"), params, next);
  EXPECT_EQ(BodyOf(next), "after");
}

// A server that drops a kept-alive connection just as the next request goes
// out: the request met the close before any reply byte, so it was never
// answered and is sent again on a new connection, once.
struct TDroppedReuseCase {
  const char* Why;
  int Code;                    // of the keep-alive redirect
  std::string OnReused;        // what the server sends on the reused connection before it closes
  std::string Outcome;         // "reply: <body>" or "fails: <message>"
  std::size_t Connections;
  std::string ResentLine;      // the request line of the last request
  bool ResentWithBody;
};

// The first connection serves the redirect, reads the next request and closes after sending
// OnReused. With OnReused empty the client may send again; a single reply byte, even of an interim
// reply, counts as an answer and makes the close a failure.
TEST_F(PostTest, ARequestOnADroppedReusedConnectionIsSentOnceMore) {
  const TDroppedReuseCase cases[] = {
      {"a GET after a 302 meets the close before the status line", 302, "", "reply: counted", 2, "GET /count", false},
      {"a POST resent after a 307 is sent once more with its body", 307, "", "reply: counted", 2, "POST /count", true},
      {"a POST resent after a 301 too", 301, "", "reply: counted", 2, "POST /count", true},
      {"a close after part of the status line was answered: it fails as before", 302, "HTTP/1.0 20",
       "fails: Connection Closed Gracefully.", 1, "GET /count", false},
      {"a close after an interim reply was answered too", 302, "HTTP/1.1 100 Continue\r\n\r\n",
       "fails: Connection Closed Gracefully.", 1, "GET /count", false},
  };
  for (const TDroppedReuseCase& c : cases) {
    TScriptedServer server;
    TScriptedAnswer redirect;
    redirect.Bytes = "HTTP/1.0 " + std::to_string(c.Code) +
                     " Found\r\nLocation: /count\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n";
    redirect.KeepOpen = true;
    TScriptedAnswer dropped;  // reads the request, then closes
    dropped.Bytes = c.OnReused;
    server.AddConnection({redirect, dropped});
    // Scripted for the failing rows too: a client that wrongly sent the request again would get
    // "counted" and miss the wanted failure, instead of hitting a server with nothing left to say.
    server.Reply(OkText("counted"));
    TTestClient client;
    client.HandleRedirects = true;
    TStringList params;
    params.Add("a=1");
    EXPECT_EQ(PostOutcome(client, server.Url("/form")), c.Outcome) << c.Why;
    EXPECT_EQ(server.ConnectionCount(), c.Connections) << c.Why;
    // One more request than connections in either outcome. A resend makes three on two connections
    // (/form, /count, /count again); a failure makes two on one (/form, /count).
    ASSERT_TRUE(server.WaitForRequests(c.Connections + 1, 5s)) << c.Why;
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.Connections + 1) << c.Why;
    ASSERT_EQ(server.Connections()[0].size(), 2u) << c.Why << ": the second request went over the kept connection";
    const std::string& last = requests.back();
    EXPECT_EQ(last.substr(0, last.find("\r\n")), c.ResentLine + " HTTP/1.0") << c.Why;
    EXPECT_EQ(last.size() >= 3 && last.substr(last.size() - 3) == "a=1", c.ResentWithBody) << c.Why;
    if (c.Connections == 2) {
      EXPECT_EQ(requests[1], requests[2]) << c.Why << ": the resend is the same request";
    }
  }
}

TEST_F(PostTest, AKeptAliveRedirectWhoseServerClosesAtOnceIsStillFollowed) {
  // The close races the next request: seen before it (a new connection) or
  // after it went out (sent once more); either way the post gets its answer.
  for (int run = 0; run < 20; ++run) {
    TScriptedServer server;
    TScriptedAnswer redirect;
    redirect.Bytes = "HTTP/1.0 302 Found\r\nLocation: /count\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n";
    server.AddConnection({redirect});  // closes right after sending
    server.Reply(OkText("counted"));
    // A spare: whichever way the race goes, one new connection is enough. Connections and requests
    // are not counted here, because the number of requests the server reads depends on who wins.
    server.Reply(OkText("counted"));
    TTestClient client;
    client.HandleRedirects = true;
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    client.Post(server.Url("/form"), params, reply);
    EXPECT_EQ(BodyOf(reply), "counted") << "run " << run;
  }
}

TEST_F(PostTest, RedirectsNotFollowedWhenTurnedOff) {
  TTestClient client;  // HandleRedirects stays false
  Server.Reply(Redirect(302, "/x"));
  Server.Reply(OkText("ok", "Location: /y\r\n"));
  TStringList params;
  // With redirects off a 302 is an error reply like any other. Its body "skip" must not reach
  // Reply, since the next post writes to the same buffer and the check below wants "ok" alone.
  EXPECT_THROW(client.Post(Server.Url("/"), params, Reply), EIdHTTPProtocolException);
  client.Post(Server.Url("/"), params, Reply);
  EXPECT_EQ(BodyOf(Reply), "ok") << "a 200 with a Location is then just a success";
}

TEST_F(PostTest, SlowRedirectBodyIsGivenUpAfterTheWaitLimit) {
  // Keep-alive redirect whose body never ends: its read stops after 4 s and
  // the next request goes over a new connection.
  TScriptedAnswer silent;
  // Without a Content-Length the body ends only at the close, and Hold keeps that close from
  // coming, so nothing but the client's own time limit can end the read.
  silent.Bytes = "HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\n\r\npart";
  silent.Hold = true;
  Server.AddConnection({silent});
  Server.Reply(OkText("b"));
  const auto started = std::chrono::steady_clock::now();
  Post(Server.Url("/a"));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(BodyOf(Reply), "b");
  EXPECT_EQ(Server.ConnectionCount(), 2u);
  // The lower bound sits just under the 4 s limit and proves that the client did wait for the
  // body; the upper one leaves room for a slow machine.
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 9s);
}

struct TReplyCase {
  const char* Why;
  std::string Bytes;
  std::string Body;
};

TEST_F(PostTest, FinalReplies) {
  const TReplyCase cases[] = {
      {"204 ends at once, its body unread", "HTTP/1.0 204 No Content\r\nContent-Length: 3\r\n\r\nabc", ""},
      {"200 with Content-Length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", ""},
      {"200 read until close", "HTTP/1.0 200 OK\r\n\r\nuntil close", "until close"},
      {"keep-alive without Content-Length still reads until close", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\nxy",
       "xy"},
      {"Content-Length short: what came is the body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", "short"},
      {"chunked with a trailer line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
       "abcd"},
      {"100 Continue is read past", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"gzip bodies stay compressed", "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00",
       "\x1f\x8b\x08\x00"},
      {"close during the header: the reply is handled with what came", "HTTP/1.0 200 OK\r\nX: 1\r\n", ""},
  };
  for (const TReplyCase& c : cases) {
    TScriptedServer server;
    TTestClient client;
    server.Reply(c.Bytes);
    // PostOutcome reports an empty reply as "no body", so a row's Body of "" is compared with that
    // text, while "xy" becomes "reply: xy".
    EXPECT_EQ(PostOutcome(client, server.Url("/"), {}), c.Body.empty() ? "no body" : "reply: " + c.Body) << c.Why;
  }
}

TEST_F(PostTest, TwoPostsNeverShareAConnection) {
  TScriptedAnswer keepAlive;
  keepAlive.Bytes = OkText("1", "Connection: keep-alive\r\n");
  keepAlive.KeepOpen = true;
  // Both answers offered on the first connection say "1". A client that kept the connection for
  // its second post would end with "11" on one connection; a new connection gives "12" on two.
  Server.AddConnection({keepAlive, keepAlive});
  Server.Reply(OkText("2"));
  Post(Server.Url("/"));
  Post(Server.Url("/"));
  EXPECT_EQ(BodyOf(Reply), "12");
  EXPECT_EQ(Server.ConnectionCount(), 2u);
}

TEST_F(PostTest, KeepAliveRedirectToTheSameHostSharesTheConnection) {
  TScriptedAnswer redirect;
  redirect.Bytes = Redirect(301, "/second", "Connection: keep-alive\r\n");
  redirect.KeepOpen = true;
  TScriptedAnswer final;
  final.Bytes = OkText("done");
  Server.AddConnection({redirect, final});
  Post(Server.Url("/first"));
  EXPECT_EQ(BodyOf(Reply), "done");
  ASSERT_EQ(Server.Connections().size(), 1u);
  EXPECT_EQ(Server.Connections()[0].size(), 2u);

  // Without keep-alive the redirect takes a new connection.
  TScriptedServer server;
  server.Reply(Redirect(301, "/second"));
  server.Reply(OkText("done"));
  TTestClient client;
  client.HandleRedirects = true;
  TStringList params;
  TMemoryStream reply;
  client.Post(server.Url("/first"), params, reply);
  EXPECT_EQ(server.ConnectionCount(), 2u);
}

// Url is a function because the ports are known only once the row's own server and refusing port
// exist. ErrorCode and ErrorBody are compared only when the failure is an
// EIdHTTPProtocolException; other rows leave them at 0 and empty.
struct TFailureCase {
  const char* Why;
  std::string Reply;  // the scripted reply; empty: no script
  std::function<std::string(const TScriptedServer&, const TRefusingPort&)> Url;
  std::string Kind;     // the exception class
  std::string Message;
  // For a protocol failure: the status code and body text it carries.
  int ErrorCode = 0;
  std::string ErrorBody;
  // When set, the post runs on a recording session (which refuses every
  // 401) whose last call must be this; otherwise on the client's own.
  std::function<std::string(const TScriptedServer&)> LastHookCall;
};

// Compared with typeid of the caught reference, which names the object's real class. A row
// therefore demands exactly that class; one derived from it doesn't pass, though a catch clause
// would take it.
template <typename T>
std::string KindOf() {
  return typeid(T).name();
}

TEST_F(PostTest, FailuresTable) {
  const auto at = [](const char* path) {
    // The path is captured by value because the lambda is stored in the row and called long after
    // at() has returned.
    return [path](const TScriptedServer& s, const TRefusingPort&) { return s.Url(path); };
  };
  const auto fixed = [](std::string url) { return [url](const TScriptedServer&, const TRefusingPort&) { return url; }; };
  const std::string protocol = KindOf<EIdHTTPProtocolException>();
  const TFailureCase cases[] = {
      {"an error reply fails with its status line", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", at("/"),
       protocol, "HTTP/1.1 404 Not Found", 404, "nope", {}},
      {"a 500 carries its code and its body text", "HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nbroke", at("/"),
       protocol, "HTTP/1.1 500 Oops", 500, "broke", {}},
      {"304 is no redirect", "HTTP/1.0 304 Not Modified\r\n\r\n", at("/"), protocol, "HTTP/1.0 304 Not Modified", 304,
       "", {}},
      {"a 401 without credentials fails", "HTTP/1.0 401 Unauthorized\r\n\r\n", at("/"), protocol,
       "HTTP/1.0 401 Unauthorized", 401, "", {}},
      {"a refused 401 carries its page as the body text, the session having been asked over the socket",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 2\r\n\r\nno", at("/"),
       protocol, "HTTP/1.0 401 Unauthorized", 401, "no",
       [](const TScriptedServer& s) {
         return "AcceptUnauthorized http|127.0.0.1|" + std::to_string(s.Port()) + " [Basic realm=\"x\"]";
       }},
      {"garbage status line", "garbage\r\n\r\n", at("/"), protocol, "garbage", -1, "", {}},
      {"https before anything is sent", "", fixed("HTTPS://127.0.0.1/"), KindOf<EIdIOHandlerPropInvalid>(),
       "IOHandler value is not valid", 0, "", {}},
      {"a redirect to https", "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/\r\n\r\n", at("/"),
       KindOf<EIdIOHandlerPropInvalid>(), "IOHandler value is not valid", 0, "", {}},
      {"relative first post", "", fixed("srv/form.cgi"), KindOf<EIdUnknownProtocol>(), "Unknown Protocol", 0, "", {}},
      {"empty host", "", fixed("http:///x"), KindOf<EIdHostRequired>(), EIdHostRequired::HostRequiredText, 0, "", {}},
      {"port 0", "", fixed("http://127.0.0.1:0/"), KindOf<EIdPortRequired>(), EIdPortRequired::PortRequiredText, 0, "", {}},
      {"refused connect", "",
       [](const TScriptedServer&, const TRefusingPort& refusing) {
         return "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
       },
       KindOf<EIdSocketError>(), "Socket Error # 10061\r\nConnection refused.", 0, "", {}},
      {"close without answering", "", at("/"), KindOf<EIdConnClosedGracefully>(), "Connection Closed Gracefully.", 0, "", {}},
      {"close inside a chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", at("/"),
       KindOf<EIdConnClosedGracefully>(), "Connection Closed Gracefully.", 0, "", {}},
      {"an over-long reply line", "HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", at("/"),
       KindOf<EIdReadLnMaxLineLengthExceeded>(), "Max line length exceeded.", 0, "", {}},
  };
  for (const TFailureCase& c : cases) {
    TScriptedServer server;
    TRefusingPort refusing;
    if (!c.Reply.empty()) server.Reply(c.Reply);
    const auto hooks = std::make_shared<THookRecord>();
    std::unique_ptr<THttpSessionHooks> session;  // null: the client makes its own
    if (c.LastHookCall) session = std::make_unique<TRecordingSessionHooks>(hooks);
    // The session moves into the client, while `hooks` keeps the record alive for the check of the
    // last call.
    TTestClient client(std::move(session));
    client.HandleRedirects = true;
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    try {
      client.Post(c.Url(server, refusing), params, reply);
      ADD_FAILURE() << c.Why << ": no failure";
    } catch (const EIdHTTPProtocolException& e) {
      EXPECT_EQ(typeid(e).name(), c.Kind) << c.Why;
      EXPECT_EQ(e.Message(), c.Message) << c.Why;
      EXPECT_EQ(e.ErrorCode(), c.ErrorCode) << c.Why;
      EXPECT_EQ(e.ErrorMessage(), c.ErrorBody) << c.Why;
      EXPECT_EQ(reply.Size(), 0) << c.Why << ": the reply buffer receives nothing";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e).name(), c.Kind) << c.Why;
      EXPECT_EQ(e.Message(), c.Message) << c.Why;
    }
    if (c.LastHookCall) {
      ASSERT_FALSE(hooks->Calls.empty()) << c.Why;
      EXPECT_EQ(hooks->Calls.back(), c.LastHookCall(server)) << c.Why;
    }
    // Narrowed to the row that posts to https directly. The row redirected to https fails with the
    // same class, but only after its first request went over a connection.
    if (c.Kind == KindOf<EIdIOHandlerPropInvalid>() && c.Reply.empty()) {
      EXPECT_EQ(server.ConnectionCount(), 0u) << c.Why;
    }
  }
}

TEST_F(PostTest, HooksAreCalledAtTheirFourPoints) {
  const std::string port = std::to_string(Server.Port());
  Hooks->Cookie = "k=v";
  Hooks->Authorization = "Basic dTpwdw==";
  Hooks->AcceptUnauthorized = true;
  // The interim reply and the redirect arrive as the answer to one request, yet their cookies are
  // handed over in two StoreCookies calls, each with the headers of its own reply.
  Server.Reply("HTTP/1.1 100 Continue\r\nSet-Cookie: c=0\r\n\r\n" + Redirect(302, "/c/d", "Set-Cookie: r=1\r\n"));
  Server.Reply("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\nWWW-Authenticate: Other\r\n"
               "Content-Length: 4\r\n\r\npage");
  Post("http://u:pw@127.0.0.1:" + port + "/a/b");
  EXPECT_EQ(BodyOf(Reply), "page") << "an accepted 401 delivers its body";
  const std::string origin = "http|127.0.0.1|" + port;
  // The whole order is compared. The URL's credentials are taken once, before the first request;
  // each request then asks for Authorization and afterwards for the cookie, with the path cut to
  // its directory ("/a/b" gives "/a/"). Each reply's headers are stored before the 401 is put to
  // the session.
  const std::vector<std::string> wanted = {
      "TakeCredentials " + origin + " u:pw",
      "AuthorizationValue " + origin,
      "CookieValue 127.0.0.1 /a/",
      "StoreCookies 127.0.0.1 [Set-Cookie=c=0]",
      "StoreCookies 127.0.0.1 [Location=/c/d] [Set-Cookie=r=1] [Content-Length=4]",
      "AuthorizationValue " + origin,
      "CookieValue 127.0.0.1 /c/",
      "StoreCookies 127.0.0.1 [WWW-Authenticate=Basic realm=x] [WWW-Authenticate=Other] [Content-Length=4]",
      "AcceptUnauthorized " + origin + " [Basic realm=x] [Other]",
  };
  EXPECT_EQ(Hooks->Calls, wanted);
  ASSERT_TRUE(Server.WaitForRequests(2, 5s));
  for (const std::string& request : Server.Requests()) {
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
    EXPECT_EQ(head.find("pw@"), std::string::npos) << "user information never goes out";
    // The three headers must stand next to each other and end in the blank line, so Cookie is the
    // last header. The loop covers both requests: the one after the redirect carries the same
    // Authorization and Cookie.
    EXPECT_NE(head.find("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                        "Authorization: Basic dTpwdw==\r\n"
                        "Cookie: k=v\r\n\r\n"),
              std::string::npos)
        << head;
  }
  EXPECT_EQ(RequestLine(0), "POST /a/b HTTP/1.0");
}

}  // namespace
