// Cookies and Basic credentials end to end: the real client, its own session
// state on a fixed clock, and scripted servers on 127.0.0.1. "127.0.0.1" and
// "localhost" reach the same server but are different hosts for cookies and
// different origins for credentials.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ExpectedRequest.h"
#include "TestClient.h"
#include "CookieTestSupport.h"
#include "ScriptedServer.h"
#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"
#include "http/cookies/TClientSessionState.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* NoLine = "(none)";

std::string Ok(const std::string& extraLines = "", const std::string& body = "ok") {
  return "HTTP/1.0 200 OK\r\n" + extraLines + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Redirect(const std::string& location, const std::string& extraLines = "") {
  return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n" + extraLines + "Content-Length: 0\r\n\r\n";
}

const std::string LoginPage = "login page";

std::string Unauthorized(const std::string& challengeLines, const std::string& extraLines = "") {
  return "HTTP/1.1 401 Unauthorized\r\n" + challengeLines + extraLines +
         "Content-Length: " + std::to_string(LoginPage.size()) + "\r\n\r\n" + LoginPage;
}

std::string Challenge(const std::string& challenge) { return "WWW-Authenticate: " + challenge + "\r\n"; }

std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n")); }

// The header lines between the request line and the empty line.
std::vector<std::string> HeaderLines(const std::string& request) {
  const std::string head = HeadOf(request);
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = head.find("\r\n", start);
    lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end;
  }
  return lines;
}

// The value of the header line `name`, or NoLine.
std::string HeaderValue(const std::string& request, const std::string& name) {
  for (const std::string& line : HeaderLines(request)) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return NoLine;
}

// The Cookie value, which must stand on the last header line when present.
std::string CookieLineOf(const std::string& request) {
  const std::vector<std::string> lines = HeaderLines(request);
  const std::string value = HeaderValue(request, "Cookie");
  if (value != NoLine && lines.back() != "Cookie: " + value) return "(Cookie line not last)";
  return value;
}

// One client run: the client with its own session state on a clock the test
// moves, and two servers (two ports) for it to talk to. URLs written with
// "{port}" and "{other}" are sent to the first and the second server.
class TSessionRig {
public:
  TSessionRig() { Client.HandleRedirects = true; }

  std::string At(std::string url) const {
    for (const auto& [mark, port] : {std::pair{std::string("{port}"), Server.Port()}, {"{other}", Other.Port()}}) {
      for (std::size_t at = url.find(mark); at != std::string::npos; at = url.find(mark))
        url.replace(at, mark.size(), std::to_string(port));
    }
    return url;
  }

  // One post of "a=1"; returns the reply body.
  std::string Post(const std::string& url) {
    TStringList params;
    params.Add("a=1");
    Reply.Clear();
    Client.Post(At(url), params, Reply);
    return std::string(Reply.Memory() ? Reply.Memory() : "", static_cast<std::size_t>(Reply.Size()));
  }

  // The requests `server` has received, once there are `count` (bounded wait).
  static std::vector<std::string> RequestsOf(const TScriptedServer& server, std::size_t count) {
    EXPECT_TRUE(server.WaitForRequests(count, 5s)) << "wanted " << count << " requests";
    return server.Requests();
  }
  std::string LastRequest(std::size_t count) const {
    const auto requests = RequestsOf(Server, count);
    return requests.empty() ? std::string() : requests.back();
  }

  TScriptedServer Server;
  TScriptedServer Other;
  std::time_t Now = FixedNow;
  TTestClient Client{std::make_unique<TClientSessionState>([this] { return Now; })};
  TMemoryStream Reply;
};

// ---------------------------------------------------------------- cookies

struct TCookieStep {
  std::string Url;
  std::string SetCookieLines;  // the reply's Set-Cookie lines, each ending in CR LF
  std::time_t SecondsLater = 0;  // the clock moves on after this post
};

struct TCookieCase {
  const char* Why;
  std::vector<TCookieStep> Steps;  // posts answered 200 with their lines
  std::string LaterUrl;            // the post whose Cookie line is checked
  std::string Wanted;              // its Cookie value, or NoLine
};

TEST(SessionOverHttp, CookiesChosenForALaterRequest) {
  const std::string ip = "http://127.0.0.1:{port}";
  const std::string local = "http://localhost:{port}";
  const TCookieCase cases[] = {
      // The path is a prefix of the later request's directory.
      {"a path cookie goes back to its directory", {{ip + "/app/login", "Set-Cookie: id=42; path=/app\r\n"}},
       ip + "/app/form.cgi", "id=42"},
      {"a path cookie stays away from the root", {{ip + "/app/login", "Set-Cookie: id=42; path=/app\r\n"}},
       ip + "/form.cgi", NoLine},
      // The document is not part of the directory: /app is the document "app" in "/".
      {"the document does not count as directory", {{ip + "/app/login", "Set-Cookie: id=42; path=/app\r\n"}},
       ip + "/app", NoLine},
      {"no Domain: only the host that set it", {{ip + "/", "Set-Cookie: id=1\r\n"}}, local + "/", NoLine},
      {"no Domain: the host's letter case does not matter", {{"http://LOCALHOST:{port}/", "Set-Cookie: id=1\r\n"}},
       local + "/", "id=1"},
      // An IP host domain-matches only the identical address (RFC 6265 5.1.3).
      {"a Domain equal to the IP host is kept", {{ip + "/", "Set-Cookie: id=1; Domain=127.0.0.1\r\n"}}, ip + "/",
       "id=1"},
      {"a Domain the host does not match is dropped", {{ip + "/", "Set-Cookie: id=1; Domain=localhost\r\n"}},
       local + "/", NoLine},
      {"two cookies go in the order first set", {{ip + "/", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n"}}, ip + "/",
       "a=1; b=2"},
      {"setting a again replaces it in its place",
       {{ip + "/", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n"}, {ip + "/", "Set-Cookie: A=3\r\n"}}, ip + "/",
       "A=3; b=2"},
      // "localhost" (host-only) and ".localhost" (Domain) are two groups; the newer comes first.
      {"the newest domain group comes first",
       {{local + "/", "Set-Cookie: x=1\r\n"}, {local + "/", "Set-Cookie: y=2; domain=.localhost\r\n"}}, local + "/",
       "y=2; x=1"},
      {"Set-Cookie2 values come after Set-Cookie ones", {{ip + "/", "Set-Cookie2: v2=2\r\nSet-Cookie: v1=1\r\n"}},
       ip + "/", "v1=1; v2=2"},
      {"an Expires in the past", {{ip + "/", "Set-Cookie: old=1; expires=Sun, 06 Nov 1994 08:49:37 GMT\r\n"}},
       ip + "/", NoLine},
      // The fixed clock stands at Sun, 09 Sep 2001 01:46:40 GMT.
      {"an Expires a minute ahead, 59 s later",
       {{ip + "/", "Set-Cookie: e=1; expires=Sun, 09 Sep 2001 01:47:40 GMT\r\n", 59}}, ip + "/", "e=1"},
      {"an Expires a minute ahead, 61 s later",
       {{ip + "/", "Set-Cookie: e=1; expires=Sun, 09 Sep 2001 01:47:40 GMT\r\n", 61}}, ip + "/", NoLine},
      {"Max-Age=30, 30 s later", {{ip + "/", "Set-Cookie: m=1; Max-Age=30\r\n", 30}}, ip + "/", "m=1"},
      {"Max-Age=30, 31 s later", {{ip + "/", "Set-Cookie: m=1; Max-Age=30\r\n", 31}}, ip + "/", NoLine},
      {"Max-Age=0 at once, on the same clock second", {{ip + "/", "Set-Cookie: m=1; Max-Age=0\r\n"}}, ip + "/",
       NoLine},
      {"a Secure cookie is never sent", {{ip + "/", "Set-Cookie: s=1; Secure\r\nSet-Cookie: p=2\r\n"}}, ip + "/",
       "p=2"},
      {"an empty value is kept but never sent", {{ip + "/", "Set-Cookie: e=\r\nSet-Cookie: p=2\r\n"}}, ip + "/",
       "p=2"},
  };
  for (const TCookieCase& c : cases) {
    TSessionRig rig;
    for (const TCookieStep& step : c.Steps) {
      rig.Server.Reply(Ok(step.SetCookieLines));
      rig.Post(step.Url);
      rig.Now += step.SecondsLater;
    }
    rig.Server.Reply(Ok());
    rig.Post(c.LaterUrl);
    const std::string request = rig.LastRequest(c.Steps.size() + 1);
    EXPECT_EQ(CookieLineOf(request), c.Wanted) << c.Why << "\nin: " << rig.At(c.LaterUrl) << "\n" << HeadOf(request);
  }
}

TEST(SessionOverHttp, CookiesOfARedirectReplyGoWithTheRedirectedRequest) {
  TSessionRig rig;
  rig.Server.Reply(Redirect("/app/home", "Set-Cookie: sid=7; path=/app\r\n"));
  rig.Server.Reply(rig.At(Redirect("http://localhost:{port}/app/end")));
  rig.Server.Reply(Ok());
  rig.Post("http://127.0.0.1:{port}/login");
  const auto requests = TSessionRig::RequestsOf(rig.Server, 3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(CookieLineOf(requests[0]), NoLine);
  EXPECT_EQ(CookieLineOf(requests[1]), "sid=7") << "set by the redirect reply, sent on the redirected request";
  EXPECT_EQ(CookieLineOf(requests[2]), NoLine) << "another host: " << HeadOf(requests[2]);
}

TEST(SessionOverHttp, AClientMadeWithoutASessionKeepsCookies) {
  TScriptedServer server;
  server.Reply(Ok("Set-Cookie: id=42\r\n"));
  server.Reply(Ok());
  TTestClient client;
  for (int post = 0; post < 2; ++post) {
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    client.Post(server.Url("/"), params, reply);
  }
  ASSERT_TRUE(server.WaitForRequests(2, 5s));
  EXPECT_EQ(CookieLineOf(server.Requests()[1]), "id=42");
}

// ------------------------------------------------------------ credentials

TEST(SessionOverHttp, BasicLoginCarriesOverToTheNextPostOfTheSameOrigin) {
  TSessionRig rig;
  rig.Server.Reply(Ok());
  rig.Server.Reply(Unauthorized(Challenge("Basic realm=\"x\""), "Set-Cookie: sid=1\r\n"));
  rig.Server.Reply(Ok());

  rig.Post("http://Aladdin:open sesame@127.0.0.1:{port}/app/form.cgi");
  EXPECT_EQ(rig.Post("http://127.0.0.1:{port}/app/form.cgi"), LoginPage) << "the 401 page is the reply";
  EXPECT_EQ(rig.Reply.Position(), rig.Reply.Size());
  rig.Post("http://127.0.0.1:{port}/app/next.cgi");

  const auto requests = TSessionRig::RequestsOf(rig.Server, 3);
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(HeaderValue(requests[i], "Authorization"), NoLine) << "before a 401 asks, request " << i;
  }
  for (const std::string& request : requests) {
    EXPECT_EQ(request.find("Aladdin"), std::string::npos) << "user information never goes out\n" << request;
    EXPECT_EQ(request.find("sesame"), std::string::npos) << request;
  }
  const std::string port = std::to_string(rig.Server.Port());
  EXPECT_EQ(requests[2], ExpectedRequest("POST /app/next.cgi", "127.0.0.1:" + port, "a=1",
                                         "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                                         "Cookie: sid=1\r\n"));
}

struct TAcceptCase {
  const char* Why;
  std::string Url;         // carries the credentials, answered by the 401
  std::string Challenges;  // the 401's WWW-Authenticate lines
  std::string NextUrl;     // the post that must carry the Authorization line
  std::string Wanted;
};

TEST(SessionOverHttp, AcceptedChallengesAndTheAuthorizationThatFollows) {
  const TAcceptCase cases[] = {
      // Every WWW-Authenticate value counts, the scheme word's case does not.
      {"Basic in a later WWW-Authenticate line", "http://u:pw@127.0.0.1:{port}/",
       Challenge("Digest realm=\"x\"") + Challenge("basic realm=\"y\""), "http://127.0.0.1:{port}/", "Basic dTpwdw=="},
      {"a blank inside the password is kept", "http://u:p w@127.0.0.1:{port}/", Challenge("Basic realm=x"),
       "http://127.0.0.1:{port}/", "Basic dTpwIHc="},
      // The user name ends at the first ":"; the rest is the password.
      {"a colon inside the password", "http://u:a:b@127.0.0.1:{port}/", Challenge("Basic realm=x"),
       "http://127.0.0.1:{port}/", "Basic dTphOmI="},
      {"host letters' case is one origin", "http://u:pw@LOCALHOST:{port}/", Challenge("Basic realm=x"),
       "http://localhost:{port}/x", "Basic dTpwdw=="},
      // A relative URL keeps the current scheme and port text: the same origin.
      {"a relative next URL stays in the origin", "http://u:pw@127.0.0.1:{port}/app/a", Challenge("Basic realm=x"),
       "b.cgi", "Basic dTpwdw=="},
  };
  for (const TAcceptCase& c : cases) {
    TSessionRig rig;
    rig.Server.Reply(Unauthorized(c.Challenges));
    rig.Server.Reply(Ok());
    EXPECT_EQ(rig.Post(c.Url), LoginPage) << c.Why;
    rig.Post(c.NextUrl);
    const auto requests = TSessionRig::RequestsOf(rig.Server, 2);
    ASSERT_EQ(requests.size(), 2u) << c.Why;
    EXPECT_EQ(HeaderValue(requests[0], "Authorization"), NoLine) << c.Why;
    EXPECT_EQ(HeaderValue(requests[1], "Authorization"), c.Wanted)
        << c.Why << "\nin: " << rig.At(c.Url) << " then " << rig.At(c.NextUrl);
  }
}

struct TRefusalCase {
  const char* Why;
  std::string Url;
  std::vector<std::string> Replies;       // of the first server, one per connection
  std::vector<std::string> OtherReplies;  // of the second server
  std::string Wanted;                     // the failure's message
};

TEST(SessionOverHttp, RefusedChallengesFailWithTheStatusLine) {
  const std::string basic401 = Unauthorized(Challenge("Basic realm=x"));
  const TRefusalCase cases[] = {
      {"no password", "http://u@127.0.0.1:{port}/", {basic401}, {}, "HTTP/1.1 401 Unauthorized"},
      {"an empty password", "http://u:@127.0.0.1:{port}/", {basic401}, {}, "HTTP/1.1 401 Unauthorized"},
      {"a password of blanks", "http://u:   @127.0.0.1:{port}/", {basic401}, {}, "HTTP/1.1 401 Unauthorized"},
      // An empty user name gives no credentials at all.
      {"no user name", "http://:pw@127.0.0.1:{port}/", {basic401}, {}, "HTTP/1.1 401 Unauthorized"},
      {"a challenge that is not Basic", "http://u:pw@127.0.0.1:{port}/", {Unauthorized(Challenge("Digest realm=x"))},
       {}, "HTTP/1.1 401 Unauthorized"},
      // "Basic" must be the whole first word.
      {"a scheme that only starts with Basic", "http://u:pw@127.0.0.1:{port}/",
       {Unauthorized(Challenge("Basically realm=x"))}, {}, "HTTP/1.1 401 Unauthorized"},
      {"no challenge at all", "http://u:pw@127.0.0.1:{port}/", {Unauthorized("")}, {}, "HTTP/1.1 401 Unauthorized"},
      {"a 401 from another host", "http://u:pw@127.0.0.1:{port}/",
       {Redirect("http://localhost:{port}/x"), basic401}, {}, "HTTP/1.1 401 Unauthorized"},
      {"a 401 from another port", "http://u:pw@127.0.0.1:{port}/", {Redirect("http://127.0.0.1:{other}/x")},
       {basic401}, "HTTP/1.1 401 Unauthorized"},
      // There is no proxy, so proxy authentication can never be answered.
      {"a 407 always fails", "http://u:pw@127.0.0.1:{port}/",
       {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=x\r\n" + Challenge("Basic realm=x") +
        "Content-Length: 0\r\n\r\n"},
       {}, "HTTP/1.0 407 Proxy Authentication Required"},
  };
  for (const TRefusalCase& c : cases) {
    TSessionRig rig;
    for (const std::string& reply : c.Replies) rig.Server.Reply(rig.At(reply));
    for (const std::string& reply : c.OtherReplies) rig.Other.Reply(rig.At(reply));
    try {
      rig.Post(c.Url);
      ADD_FAILURE() << c.Why << ": no failure";
    } catch (const EIdHTTPProtocolException& e) {
      EXPECT_EQ(e.Message(), c.Wanted) << c.Why;
    }
    EXPECT_EQ(rig.Reply.Size(), 0) << c.Why << ": a refused 401 delivers nothing";
    auto requests = TSessionRig::RequestsOf(rig.Server, c.Replies.size());
    for (const std::string& request : TSessionRig::RequestsOf(rig.Other, c.OtherReplies.size()))
      requests.push_back(request);
    for (const std::string& request : requests) {
      EXPECT_EQ(HeaderValue(request, "Authorization"), NoLine) << c.Why << "\n" << HeadOf(request);
    }
  }
}

TEST(SessionOverHttp, AuthorizationNeverFollowsARedirectToAnotherOrigin) {
  TSessionRig rig;
  rig.Server.Reply(Unauthorized(Challenge("Basic realm=x")));
  rig.Post("http://u:pw@127.0.0.1:{port}/");

  rig.Server.Reply(rig.At(Redirect("http://localhost:{port}/elsewhere")));
  rig.Server.Reply(rig.At(Redirect("http://127.0.0.1:{other}/far")));
  rig.Other.Reply(Ok());
  rig.Post("http://127.0.0.1:{port}/again");

  const auto requests = TSessionRig::RequestsOf(rig.Server, 3);
  const auto others = TSessionRig::RequestsOf(rig.Other, 1);
  ASSERT_EQ(requests.size(), 3u);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(HeaderValue(requests[1], "Authorization"), "Basic dTpwdw==") << "its own origin";
  EXPECT_EQ(HeaderValue(requests[2], "Authorization"), NoLine) << "another host\n" << HeadOf(requests[2]);
  EXPECT_EQ(HeaderValue(others[0], "Authorization"), NoLine) << "another port\n" << HeadOf(others[0]);
}

TEST(SessionOverHttp, CredentialsOfARedirectTargetAnswerItsChallenge) {
  TSessionRig rig;
  rig.Server.Reply(rig.At(Redirect("http://u:pw@LOCALHOST:{port}/secret")));
  rig.Server.Reply(Unauthorized(Challenge("Basic realm=x")));
  rig.Server.Reply(Ok());
  EXPECT_EQ(rig.Post("http://127.0.0.1:{port}/start"), LoginPage);
  rig.Post("http://localhost:{port}/secret");

  const auto requests = TSessionRig::RequestsOf(rig.Server, 3);
  ASSERT_EQ(requests.size(), 3u);
  const std::string port = std::to_string(rig.Server.Port());
  EXPECT_TRUE(requests[1].starts_with("GET /secret HTTP/1.0\r\n")) << HeadOf(requests[1]);
  EXPECT_EQ(HeaderValue(requests[1], "Host"), "LOCALHOST:" + port) << "no user information in the Host line";
  EXPECT_EQ(HeaderValue(requests[1], "Authorization"), NoLine) << "not before the 401";
  EXPECT_EQ(HeaderValue(requests[2], "Authorization"), "Basic dTpwdw==");
}

}  // namespace
