// Hostile servers over real sockets, through the client: each row ends in
// its one outcome (a failure with its message, or a reply body), the next
// post on the same client works, and the process's resident memory and
// descriptors stay bounded while gigabytes arrive. Each row prints what
// reached the server, the peak resident memory and how long the post took.
// (Pasted URLs and Locations with control bytes need no socket: their table
// runs in memory, in FormPostExchangeTest.)

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TestClient.h"
#include "CookieFlood.h"
#include "EndlessServer.h"
#include "ProcessFigures.h"
#include "ScriptedServer.h"
#include "http/HostLookup.h"
#include "http/HttpErrors.h"
#include "http/RequestHead.h"
#include "http/TIdHTTP.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t GiB = std::size_t{1} << 30;
constexpr std::size_t MiB = std::size_t{1} << 20;
// More than the client may hold, so a client without a limit would take it
// all and return normally (and the row would fail on that).
constexpr std::size_t PastTheLimit = GiB + 16 * MiB;
// Resident memory a row may leave behind once its post has ended.
constexpr long LeftBehindLimitKiB = 64 * 1024;
// The peak a row may reach: the limit held once (twice while a reallocation
// copies, as under AddressSanitizer), and some room.
constexpr long PeakLimitKiB = static_cast<long>((2 * GiB + 256 * MiB) / 1024);
constexpr auto PostLimit = 60s;  // a hang detector, not a speed figure

// The servers a row may use; the row's URL leads to one of them.
struct TRowServers {
  TScriptedServer Scripted;
  std::unique_ptr<TEndlessServer> Endless;

  std::size_t BytesReceived() const {
    std::size_t bytes = Endless ? Endless->RequestBytes() : 0;
    for (const std::string& request : Scripted.Requests()) bytes += request.size();
    return bytes;
  }
};

struct TBoundedMemoryRow {
  const char* Why;
  std::function<std::string(TRowServers&)> Arrange;  // returns the URL to post
  std::optional<std::string> Failure;                // the failure's message wanted, or
  std::optional<std::size_t> BodySize;               // the size of the body wanted
};

std::function<std::string(TRowServers&)> Endless(std::string head, bool chunked, std::size_t cap = PastTheLimit) {
  return [head, chunked, cap](TRowServers& s) {
    s.Endless = std::make_unique<TEndlessServer>(TEndlessReply{head, chunked, cap});
    return s.Endless->Url("/");
  };
}

struct TPostResult {
  std::string Failure;  // empty when the post returned
  std::int64_t BodySize = 0;
  std::chrono::milliseconds Took{};
};

TPostResult PostOnce(TTestClient& client, const std::string& url) {
  TPostResult result;
  const auto start = Clock::now();
  auto post = std::async(std::launch::async, [&] {
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    try {
      client.Post(url, params, reply);
      result.BodySize = reply.Size();
    } catch (const Exception& e) {
      result.Failure = e.Message();
    }
  });
  if (post.wait_for(PostLimit) != std::future_status::ready) {
    client.Abort();  // the row fails; end the post so the test can go on
    post.wait();
    result.Failure = "still running after the hang detector's bound";
  }
  result.Took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return result;
}

TEST(HostileServer, EachRowEndsInItsOutcomeWithinBoundedMemory) {
  const std::string TooLarge = "Reply body larger than the limit of 1 GiB; the post was stopped.";
  const TBoundedMemoryRow rows[] = {
      {"a body until the close that never ends", Endless("HTTP/1.0 200 OK\r\n\r\n", false), TooLarge, std::nullopt},
      {"chunks that never end", Endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true), TooLarge,
       std::nullopt},
      {"a Content-Length past the limit, and the bytes to match",
       Endless("HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\n", false), TooLarge, std::nullopt},
      {"an error reply's endless body, read for the failure's text", Endless("HTTP/1.0 500 Oops\r\n\r\n", false),
       TooLarge, std::nullopt},
      {"a body of exactly the limit is taken as before", Endless("HTTP/1.0 200 OK\r\n\r\n", false, GiB),
       std::nullopt, GiB},
  };
  TTestClient client;
  client.HandleRedirects = true;
  const std::size_t descriptorsAtStart = ProcessFigures::OpenDescriptors();
  const long residentAtStart = ProcessFigures::ResidentKiB();
  int row = 0;
  for (const TBoundedMemoryRow& r : rows) {
    ++row;
    TRowServers servers;
    const std::string url = r.Arrange(servers);
    const bool peakReset = ProcessFigures::ResetPeakResident();
    const TPostResult result = PostOnce(client, url);
    const long peak = ProcessFigures::PeakResidentKiB();
    if (r.Failure) {
      EXPECT_EQ(result.Failure, *r.Failure) << r.Why;
    } else {
      EXPECT_EQ(result.Failure, "") << r.Why;
      EXPECT_EQ(static_cast<std::size_t>(result.BodySize), *r.BodySize) << r.Why;
    }
    if (peakReset) {
      EXPECT_LT(peak, PeakLimitKiB) << r.Why;
    }
    std::printf("[ hostile  ] %-72.72s wire %7zu B  peak %7ld MiB  %6lld ms\n", r.Why, servers.BytesReceived(),
                peakReset ? peak / 1024 : -1L, static_cast<long long>(result.Took.count()));

    // The next post on the same client works.
    const std::string marker = "next" + std::to_string(row);
    servers.Scripted.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(marker.size()) + "\r\n\r\n" + marker);
    const TPostResult next = PostOnce(client, servers.Scripted.Url("/next"));
    EXPECT_EQ(next.Failure, "") << r.Why << ": the next post";
    EXPECT_EQ(next.BodySize, static_cast<std::int64_t>(marker.size())) << r.Why << ": the next post";
    EXPECT_LT(ProcessFigures::ResidentKiB() - residentAtStart, LeftBehindLimitKiB) << r.Why << ": memory kept";
  }
  EXPECT_LE(ProcessFigures::OpenDescriptors(), descriptorsAtStart) << "descriptors left open";
}

// 250 Set-Cookie lines of 1 KB on each of the 15 replies of one post (14
// redirects and the final reply): the requests after it must not carry them
// all. The store keeps 50 per domain, so every later request carries at most
// 50 of them.
TEST(HostileServer, ACookieFloodLeavesLaterRequestsSmall) {
  using CookieFlood::Replies;
  constexpr std::size_t RequestLimit = 64 * 1024;
  TScriptedServer server;
  CookieFlood::Script(server, "ok");
  for (int later = 0; later < 3; ++later) server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  TTestClient client;
  client.HandleRedirects = true;
  const TPostResult flood = PostOnce(client, server.Url("/r0"));
  EXPECT_EQ(flood.Failure, "");
  for (int later = 0; later < 3; ++later) EXPECT_EQ(PostOnce(client, server.Url("/later")).Failure, "");
  ASSERT_TRUE(server.WaitForRequests(Replies + 3, 5000ms));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(Replies + 3));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_LT(requests[i].size(), RequestLimit) << "request " << i;
  }
  // The newest 50 of the last reply: r14c200 to r14c249.
  const std::string& last = requests.back();
  EXPECT_EQ(last.find("r14c199="), std::string::npos);
  EXPECT_NE(last.find("Cookie: r14c200="), std::string::npos);
  EXPECT_NE(last.find("r14c249="), std::string::npos);
  std::printf("[ hostile  ] cookie flood: request sizes after the flood %zu, %zu, %zu bytes; post took %lld ms\n",
              requests[Replies].size(), requests[Replies + 1].size(), requests[Replies + 2].size(),
              static_cast<long long>(flood.Took.count()));
}

// A resolver that does not answer until the test lets it go.
class TStalledResolver {
public:
  static THostLookupResult Lookup(const std::string&) {
    std::unique_lock lock(Lock);
    ++Waiting;
    Changed.notify_all();
    Changed.wait_for(lock, 30s, [] { return Released; });
    --Waiting;
    Changed.notify_all();
    THostLookupResult result;
    result.Error = 11001;
    return result;
  }
  static void Release() {
    std::unique_lock lock(Lock);
    Released = true;
    Changed.notify_all();
    Changed.wait_for(lock, 5s, [] { return Waiting == 0; });
  }
  // Each run starts stalled again; a release of an earlier run (or of a
  // repeated test) would otherwise let the look-up answer at once.
  static void Stall() {
    std::unique_lock lock(Lock);
    Released = false;
  }
  static bool WaitUntilAsked() {
    std::unique_lock lock(Lock);
    return Changed.wait_for(lock, 5s, [] { return Waiting > 0; });
  }

  static inline std::mutex Lock;
  static inline std::condition_variable Changed;
  static inline bool Released = false;  // guarded by Lock
  static inline int Waiting = 0;        // guarded by Lock
};

THostLookupResult LoopbackForEveryName(const std::string&) {
  THostLookupResult result;
  result.Found = true;
  result.Address.s_addr = htonl(INADDR_LOOPBACK);
  return result;
}

THostLookupResult NoNameResolves(const std::string&) {
  THostLookupResult result;
  result.Error = 11001;
  return result;
}

// Puts the system resolver back however the test ends.
struct TLookupRestorer {
  ~TLookupRestorer() { SetHostLookupFunction(nullptr); }
};

TEST(HostileServer, AnAbortLeavesALookupThatDoesNotAnswerBehind) {
  TLookupRestorer restore;
  TStalledResolver::Stall();
  SetHostLookupFunction(&TStalledResolver::Lookup);
  TTestClient client;
  TMemoryStream reply;
  auto post = std::async(std::launch::async, [&] {
    TStringList params;
    params.Add("a=1");
    try {
      client.Post("http://unanswered.test/", params, reply);
      return std::string("returned");
    } catch (const Exception& e) {
      return e.Message();
    }
  });
  ASSERT_TRUE(TStalledResolver::WaitUntilAsked());
  const auto aborted = Clock::now();
  client.Abort();
  const bool ended = post.wait_for(5s) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - aborted);
  TStalledResolver::Release();
  ASSERT_TRUE(ended) << "the post waited for the look-up";
  EXPECT_EQ(post.get(), "The form post was aborted.");
  std::printf("[ hostile  ] abort during a look-up that does not answer: the post ended %lld ms later\n",
              static_cast<long long>(took.count()));
}

TEST(HostileServer, ALookupOnItsOwnThreadGivesWhatTheResolverGives) {
  TLookupRestorer restore;
  TScriptedServer server;
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  TTestClient client;
  const std::size_t descriptorsBefore = ProcessFigures::OpenDescriptors();

  SetHostLookupFunction(&LoopbackForEveryName);
  const TPostResult found = PostOnce(client, "http://named.test:" + std::to_string(server.Port()) + "/");
  EXPECT_EQ(found.Failure, "");
  EXPECT_EQ(found.BodySize, 2);
  ASSERT_TRUE(server.WaitForRequests(1, 5000ms));
  EXPECT_NE(server.Requests()[0].find("\r\nHost: named.test:" + std::to_string(server.Port()) + "\r\n"),
            std::string::npos);

  SetHostLookupFunction(&NoNameResolves);
  EXPECT_EQ(PostOnce(client, "http://unknown.test/").Failure, "Socket Error # 11001\r\nHost not found.");
  // The look-up thread lets go of its share of the look-up's event
  // descriptor only after it has woken the post, so the count may lag the
  // post's end by a moment; a descriptor that leaks never comes back.
  const auto settled = Clock::now() + 5s;
  while (ProcessFigures::OpenDescriptors() > descriptorsBefore && Clock::now() < settled) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LE(ProcessFigures::OpenDescriptors(), descriptorsBefore) << "a look-up left a descriptor open";
}

}  // namespace

namespace {

// The head writer on its own: which text it refuses, and with what.
TEST(HostileRequestHead, RefusesControlBytesWhereOutsideTextMeetsTheWire) {
  struct Row {
    const char* Why;
    std::string Target, Host, Cookie;
    std::optional<std::string> Authorization;
    std::string Wanted;  // the failure's message, or "" when the head is written
  };
  const Row rows[] = {
      {"a plain request", "/a?b=c", "srv:8080", "", std::nullopt, ""},
      {"blanks and bytes above 127 in the target go out", "/a b\xff", "srv", "", std::nullopt, ""},
      {"a TAB in a cookie value is allowed in a header", "/", "srv", "a=1\t2", std::nullopt, ""},
      {"a CR in the target", "/a\rb", "srv", "", std::nullopt,
       "Request not sent: the URL's path holds the control character #13."},
      {"the first control byte is named", "/a\x1f\x01", "srv", "", std::nullopt,
       "Request not sent: the URL's path holds the control character #31."},
      {"a LF in the port text reaches only the Host value", "/", "srv:80\nX: y", "", std::nullopt,
       "Request not sent: the URL's host holds the control character #10."},
      {"a CR in the cookie value", "/", "srv", "a=1\rX: y", std::nullopt,
       "Request not sent: its Cookie header holds a line break or NUL."},
      {"a NUL in the Authorization value", "/", "srv", "", std::string("Basic \0x", 8),
       "Request not sent: its Authorization header holds a line break or NUL."},
  };
  for (const Row& r : rows) {
    TRequestDescription request;
    request.Method = "POST";
    request.Target = r.Target;
    request.Host = r.Host;
    request.Cookie = r.Cookie;
    request.Authorization = r.Authorization;
    std::string failure;
    std::string head;
    try {
      head = WriteRequestHead(request);
    } catch (const Exception& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, r.Wanted) << r.Why;
    if (r.Wanted.empty()) {
      EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST " + r.Target + " HTTP/1.0") << r.Why;
    }
  }
}

}  // namespace
