// Abort() from another thread ends a post at each of its blocking points.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestClient.h"
#include "ScriptedServer.h"
#include "UnansweredListener.h"
#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"

namespace {

using namespace std::chrono_literals;

struct TAbortOutcome {
  std::string Message;  // of the failure that ended the post; "returned" or "still running" otherwise
  bool RequestsArrived = false;  // the requests wanted first reached the server before the abort
};

// Starts a post of `url` on its own thread, waits until `server` has
// `requestsFirst` requests and `delay` more (the post is then in its blocking
// point), aborts it and reports how the post ended. Only a lost abort comes
// near the bound of 5 s: a hang detector, not a speed figure.
TAbortOutcome PostAndAbort(TTestClient& client, const std::string& url, TScriptedServer& server,
                           std::size_t requestsFirst, std::chrono::milliseconds delay) {
  TMemoryStream reply;
  auto post = std::async(std::launch::async, [&] {
    TStringList params;
    params.Add("a=1");
    try {
      client.Post(url, params, reply);
      return std::string("returned");
    } catch (const Exception& e) {
      return e.Message();
    }
  });
  TAbortOutcome outcome;
  outcome.RequestsArrived = server.WaitForRequests(requestsFirst, 5s);
  std::this_thread::sleep_for(delay);
  client.Abort();
  outcome.Message = post.wait_for(5s) == std::future_status::ready ? post.get() : "still running";
  return outcome;
}

TScriptedAnswer Held(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.Hold = true;
  return answer;
}

struct TBlockingPoint {
  const char* Why;
  // Sets up the server (or listener) and returns the URL to post to.
  std::function<std::string(TScriptedServer&, std::unique_ptr<TUnansweredListener>&)> Arrange;
  std::chrono::milliseconds AbortAfter;  // after the requests sent first
  std::size_t RequestsSent;             // before the abort came, and no more after it
};

TEST(Abort, EndsThePostAtEachBlockingPoint) {
  const TBlockingPoint points[] = {
      {"connecting to a listener that never accepts",
       [](TScriptedServer&, std::unique_ptr<TUnansweredListener>& listener) {
         listener = std::make_unique<TUnansweredListener>();
         return "http://127.0.0.1:" + std::to_string(listener->Port()) + "/";
       },
       200ms, 0},
      {"waiting for the status line",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("")});
         return server.Url("/");
       },
       200ms, 1},
      {"reading a body that stops coming",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsome")});
         return server.Url("/");
       },
       200ms, 1},
      {"reading a body that trickles",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer slow;
         slow.Bytes = "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x');
         slow.MillisecondsPerByte = 5;
         server.AddConnection({slow});
         return server.Url("/");
       },
       300ms, 1},
      // A lost abort would end at the discard's 4 s limit, inside the hang
      // bound; the discard's own test checks that it lets an abort through.
      {"throwing away a redirect body that stops coming (its own limit is 4 s)",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\npart")});
         return server.Url("/");
       },
       300ms, 1},
  };
  for (const TBlockingPoint& point : points) {
    TScriptedServer server;
    std::unique_ptr<TUnansweredListener> listener;
    const std::string url = point.Arrange(server, listener);
    TTestClient client;
    client.HandleRedirects = true;
    const TAbortOutcome outcome = PostAndAbort(client, url, server, point.RequestsSent, point.AbortAfter);
    EXPECT_TRUE(outcome.RequestsArrived) << point.Why;
    EXPECT_EQ(outcome.Message, "The form post was aborted.") << point.Why;
    // Nothing after the abort: no redirect followed, no request repeated.
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.size(), point.RequestsSent) << point.Why;
    for (const std::string& request : requests) {
      EXPECT_EQ(request.find(" /next "), std::string::npos) << point.Why << ": the redirect was followed";
    }
  }
}

TEST(Abort, StaysAbortedAndLaterPostsFailAtOnce) {
  TScriptedServer server;
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  TTestClient client;
  client.Abort();
  TStringList params;
  TMemoryStream reply;
  try {
    client.Post(server.Url("/"), params, reply);
    ADD_FAILURE() << "the post ran";
  } catch (const EIdPostAborted& e) {
    EXPECT_EQ(e.Message(), "The form post was aborted.");
  }
  EXPECT_EQ(server.ConnectionCount(), 0u) << "nothing is sent once aborted";
}

}  // namespace
