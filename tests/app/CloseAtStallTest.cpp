// Closing the window while the worker is stuck at each point where a post can
// stall ends the whole process within a second, with exit code 0. Each row
// runs the real window and loop in a child process (close_helper) and times
// the close to the process's end.

#include "ScriptedServer.h"
#include "UnansweredListener.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto CloseLimit = 1000ms;
constexpr int HelperLimitMs = 8000;

struct TStallPoint {
  const char* Why;
  // Sets up the server (or listener) and returns the port to post to.
  std::function<int(TScriptedServer&, std::unique_ptr<TUnansweredListener>&)> Arrange;
  const char* Mode;  // the helper's third argument
  int CloseAfterMs;
};

TScriptedAnswer Held(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.Hold = true;
  return answer;
}

// The helper's "closing <ns>" stamp, or nothing.
std::optional<Clock::time_point> CloseStamp(const std::string& out) {
  const auto at = out.find("closing ");
  if (at == std::string::npos) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(std::stoll(out.substr(at + 8))));
}

TEST(CloseAtStall, EndsTheProcessWithinASecond) {
  const TStallPoint points[] = {
      {"connecting to a listener that never accepts",
       [](TScriptedServer&, std::unique_ptr<TUnansweredListener>& listener) {
         listener = std::make_unique<TUnansweredListener>();
         return listener->Port();
       },
       "close", 400},
      {"waiting for the status line of a silent server",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("")});
         return server.Port();
       },
       "close", 400},
      {"in the middle of a slow body",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         TScriptedAnswer slow;
         slow.Bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x');
         slow.MillisecondsPerByte = 2;
         server.AddConnection({slow});
         return server.Port();
       },
       "close", 400},
      {"while a redirect body is being thrown away (its wait limit is 4 s)",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.AddConnection({Held("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 100\r\n\r\npart")});
         return server.Port();
       },
       "close", 400},
      {"while a delivery waits for the interface thread",
       [](TScriptedServer& server, std::unique_ptr<TUnansweredListener>&) {
         server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
         return server.Port();
       },
       "queued", 400},
  };
  for (const TStallPoint& point : points) {
    TScriptedServer server;
    std::unique_ptr<TUnansweredListener> listener;
    const int port = point.Arrange(server, listener);
    QProcess helper;
    helper.start(QString::fromUtf8(CLOSE_HELPER_PATH),
                 {QString::number(port), QString::number(point.CloseAfterMs), QString::fromUtf8(point.Mode)});
    ASSERT_TRUE(helper.waitForStarted(HelperLimitMs)) << point.Why;
    const bool finished = helper.waitForFinished(HelperLimitMs);
    const auto ended = Clock::now();
    if (!finished) {
      helper.kill();
      helper.waitForFinished(HelperLimitMs);
      ADD_FAILURE() << point.Why << ": still running after " << HelperLimitMs << " ms";
      continue;
    }
    const std::string out = helper.readAllStandardOutput().toStdString();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << point.Why;
    EXPECT_EQ(helper.exitCode(), 0) << point.Why;
    const auto closing = CloseStamp(out);
    ASSERT_TRUE(closing.has_value()) << point.Why << ": no stamp in " << out;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *closing);
    EXPECT_LT(took, CloseLimit) << point.Why;
    EXPECT_EQ(server.Requests().size(), listener ? 0u : 1u) << point.Why << ": the post had not begun";
    if (std::string(point.Mode) == "queued") {
      EXPECT_NE(out.find("delivered 0"), std::string::npos) << point.Why << ": the reply was shown before the close";
    }
    std::printf("[ close    ] %-70s %4lld ms\n", point.Why, static_cast<long long>(took.count()));
  }
}

}  // namespace
