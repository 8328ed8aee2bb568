// Abort() from another thread ends a post at each point where it can stall.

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
#include "StallPoints.h"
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

// Every stall point of the shared table but the window's own (a delivery
// waiting for the interface thread: the post has ended by then).
TEST(Abort, EndsThePostAtEachStallPoint) {
  for (const TStallPoint& point : StallPoints()) {
    if (point.AtDelivery) continue;
    TScriptedServer server;
    std::unique_ptr<TUnansweredListener> listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(point.Arrange(server, listener)) + "/";
    TTestClient client;
    client.HandleRedirects = true;
    const TAbortOutcome outcome =
        PostAndAbort(client, url, server, point.RequestsFirst, std::chrono::milliseconds(StallSettleMs));
    EXPECT_TRUE(outcome.RequestsArrived) << point.Why;
    EXPECT_EQ(outcome.Message, "The form post was aborted.") << point.Why;
    // Nothing after the abort: no redirect followed, no request repeated.
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.size(), point.RequestsFirst) << point.Why;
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
