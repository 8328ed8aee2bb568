// Abort() from another thread ends a post at each of its blocking points.

#include <gtest/gtest.h>

#include <future>

#include "ScriptedServer.h"
#include "UnansweredListener.h"
#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"

namespace {

using namespace std::chrono_literals;

// An abort ends the post within milliseconds; only one that is lost comes
// near this bound, which a loaded machine does not reach.
constexpr auto HangBound = 5s;

struct TAbortOutcome {
  std::string Kind;  // "aborted", "returned" or another failure's message
  std::chrono::milliseconds Took{};
};

// Starts a post of `url` on its own thread, aborts it after `delay` and
// reports how the post ended and how long after the abort it took.
TAbortOutcome PostAndAbort(TIdHTTP& client, const std::string& url, std::chrono::milliseconds delay) {
  TMemoryStream reply;
  auto post = std::async(std::launch::async, [&] {
    TStringList params;
    params.Add("a=1");
    try {
      client.Post(url, params, reply);
      return std::string("returned");
    } catch (const EIdPostAborted&) {
      return std::string("aborted");
    } catch (const Exception& e) {
      return e.Message();
    }
  });
  std::this_thread::sleep_for(delay);
  const auto aborted = std::chrono::steady_clock::now();
  client.Abort();
  TAbortOutcome outcome;
  if (post.wait_for(HangBound) != std::future_status::ready) {
    outcome.Kind = "still running";
  } else {
    outcome.Kind = post.get();
  }
  outcome.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - aborted);
  return outcome;
}

TScriptedAnswer Silent(std::string bytes = "") {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.Hold = true;
  return answer;
}

TEST(Abort, WhileConnecting) {
  TUnansweredListener listener;
  TIdHTTP client;
  const auto outcome = PostAndAbort(client, "http://127.0.0.1:" + std::to_string(listener.Port()) + "/", 200ms);
  EXPECT_EQ(outcome.Kind, "aborted");
  EXPECT_LT(outcome.Took, HangBound);
}

TEST(Abort, WhileWaitingForTheStatusLine) {
  TScriptedServer server;
  server.AddConnection({Silent()});
  TIdHTTP client;
  const auto outcome = PostAndAbort(client, server.Url("/"), 200ms);
  EXPECT_EQ(outcome.Kind, "aborted");
  EXPECT_LT(outcome.Took, HangBound);
  EXPECT_EQ(server.Requests().size(), 1u) << "the request had gone out";
}

TEST(Abort, WhileReadingTheBody) {
  TScriptedServer server;
  server.AddConnection({Silent("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsome")});
  TIdHTTP client;
  const auto outcome = PostAndAbort(client, server.Url("/"), 200ms);
  EXPECT_EQ(outcome.Kind, "aborted");
  EXPECT_LT(outcome.Took, HangBound);
}

TEST(Abort, WhileASlowServerTrickles) {
  TScriptedServer server;
  TScriptedAnswer slow;
  slow.Bytes = "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x');
  slow.MillisecondsPerByte = 5;
  server.AddConnection({slow});
  TIdHTTP client;
  const auto outcome = PostAndAbort(client, server.Url("/"), 300ms);
  EXPECT_EQ(outcome.Kind, "aborted");
  EXPECT_LT(outcome.Took, HangBound);
}

TEST(Abort, StaysAbortedAndLaterPostsFailAtOnce) {
  TScriptedServer server;
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  TIdHTTP client;
  client.Abort();
  TStringList params;
  TMemoryStream reply;
  EXPECT_THROW(client.Post(server.Url("/"), params, reply), EIdPostAborted);
  EXPECT_EQ(EIdPostAborted().Message(), "The form post was aborted.");
  EXPECT_EQ(server.ConnectionCount(), 0u) << "nothing is sent once aborted";
}

}  // namespace
