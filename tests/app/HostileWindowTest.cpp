// Hostile servers and pasted URLs, through the window: each row ends in the
// one outcome the user sees (the error box's text, or the reply in the
// Source pane), the next Post is still sent and shown, and the process's
// resident memory and descriptors stay bounded. Also: closing the window
// while the worker waits for a resolver that does not answer ends the
// process within a second.

#include "CookieFlood.h"
#include "EndlessServer.h"
#include "PostingWindowTest.h"
#include "ProcessFigures.h"
#include "ScriptedServer.h"
#include "Unit2.h"
#include "platform/textview/TMemo.h"
#include "platform/TValueListEditor.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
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

constexpr int HangBoundMs = 120000;  // a hang detector: the endless rows move 1 GiB, which took 34 s
                                // under ThreadSanitizer with every core busy
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t PastTheLimit = (std::size_t{1} << 30) + 16 * MiB;
// What a row may leave resident once its outcome is seen: the reply buffer
// of a refused body must be given back before the box shows.
constexpr long LeftBehindLimitKiB = 64 * 1024;

struct TServers {
  TScriptedServer Scripted;
  std::unique_ptr<TEndlessServer> Endless;
};

struct TWindowRow {
  const char* Why;
  std::function<std::string(TServers&)> Arrange;  // returns the URL to type
  std::optional<std::string> Box;                 // the error box's text wanted, or
  std::optional<std::string> Text;                // the Source pane's text wanted
  std::size_t RequestsWanted;                     // at the scripted server
};

std::function<std::string(TServers&)> Typed(std::string path) {
  return [path](TServers& s) { return s.Scripted.Url("") + path; };
}

using HostileWindow = PostingWindowTest;

TEST_F(HostileWindow, EachRowEndsInItsOutcomeAndTheNextPostIsShown) {
  const TWindowRow rows[] = {
      {"a pasted URL with CR LF and a smuggled request",
       Typed("/a\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.0"),
       "Request not sent: the URL's path holds the control character #13.", std::nullopt, 0},
      {"a pasted URL with a trailing newline", Typed("/trail\n"),
       "Request not sent: the URL's path holds the control character #10.", std::nullopt, 0},
      {"a Location with a lone CR",
       [](TServers& s) {
         s.Scripted.Reply("HTTP/1.0 302 Found\r\nLocation: /next\rX-Injected: yes\r\nContent-Length: 0\r\n\r\n");
         return s.Scripted.Url("/start");
       },
       "Request not sent: the URL's path holds the control character #13.", std::nullopt, 1},
      {"a body that never ends",
       [](TServers& s) {
         s.Endless = std::make_unique<TEndlessServer>(TEndlessReply{"HTTP/1.0 200 OK\r\n\r\n", false, PastTheLimit});
         return s.Endless->Url("/");
       },
       "Reply body larger than the limit of 1 GiB; the post was stopped.", std::nullopt, 0},
      {"blanks and bytes above 127 go out as typed",
       [](TServers& s) {
         s.Scripted.Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nshown");
         return s.Scripted.Url("/a b\xc3\xa9");
       },
       std::nullopt, "shown", 1},
  };
  const std::size_t descriptorsAtStart = ProcessFigures::OpenDescriptors(false);
  const long residentAtStart = ProcessFigures::ResidentKiB();
  int row = 0;
  for (const TWindowRow& r : rows) {
    ++row;
    TServers servers;
    const std::size_t boxesBefore = boxes.Boxes.size();
    const std::string textBefore = form->memoHTML->Text();
    const bool peakReset = ProcessFigures::ResetPeakResident();
    const auto start = Clock::now();
    Post(r.Arrange(servers));
    if (r.Box) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Boxes.size() > boxesBefore; }, HangBoundMs)) << r.Why << ": no box";
      EXPECT_EQ(boxes.Boxes.back().Text, *r.Box) << r.Why;
      EXPECT_EQ(form->memoHTML->Text(), textBefore) << r.Why << ": a failure changed the pane";
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() != textBefore; }, HangBoundMs)) << r.Why;
      EXPECT_EQ(form->memoHTML->Text(), *r.Text) << r.Why;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const long peak = ProcessFigures::PeakResidentKiB();
    EXPECT_LT(ProcessFigures::ResidentKiB() - residentAtStart, LeftBehindLimitKiB) << r.Why << ": memory kept";
    QTest::qWait(50);  // the server sees the close and records what came
    std::size_t wire = servers.Endless ? servers.Endless->RequestBytes() : 0;
    for (const std::string& request : servers.Scripted.Requests()) wire += request.size();
    EXPECT_EQ(servers.Scripted.Requests().size(), r.RequestsWanted) << r.Why;
    for (const std::string& request : servers.Scripted.Requests())
      EXPECT_EQ(request.find("X-Injected"), std::string::npos) << r.Why;
    std::printf("[ window   ] %-56.56s wire %6zu B  peak %6ld MiB  %6lld ms\n", r.Why, wire,
                peakReset ? peak / 1024 : -1L, static_cast<long long>(took.count()));

    const std::string marker = "next" + std::to_string(row);
    servers.Scripted.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(marker.size()) + "\r\n\r\n" +
                           marker);
    Post(servers.Scripted.Url("/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == marker; }, 5000))
        << r.Why << ": the next Post was not shown";
    EXPECT_EQ(boxes.Boxes.size(), boxesBefore + (r.Box ? 1 : 0)) << r.Why << ": boxes shown";
  }
  // Qt's thread pool keeps an event descriptor per idle thread it made; the
  // sockets, pipes and files must all be closed again.
  EXPECT_EQ(ProcessFigures::OpenDescriptors(false), descriptorsAtStart) << "descriptors left open";
}

TEST_F(HostileWindow, ACookieFloodLeavesTheNextPostSmall) {
  using CookieFlood::Replies;
  TScriptedServer server;
  CookieFlood::Script(server, "flood");
  Post(server.Url("/r0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "flood"; }, 10000));
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nlater");
  Post(server.Url("/later"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "later"; }, 5000));
  ASSERT_TRUE(server.WaitForRequests(Replies + 1, 5000ms));
  const std::size_t size = server.Requests().back().size();
  EXPECT_LT(size, 64u * 1024u) << "the next request carries the flood";
  EXPECT_TRUE(boxes.Boxes.empty());
  std::printf("[ window   ] cookie flood: the next request is %zu bytes\n", size);
}

TEST(HostileClose, DuringALookupThatDoesNotAnswerEndsTheProcessWithoutWaitingOnIt) {
  constexpr int CloseAfterMs = 400;
  constexpr int HelperLimitMs = 8000;
  QProcess helper;
  // Under ThreadSanitizer the exit sleeps a second while any other thread
  // lives (atexit_sleep_ms), and the abandoned look-up still does.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (environment.contains("TSAN_OPTIONS"))
    environment.insert("TSAN_OPTIONS", environment.value("TSAN_OPTIONS") + " atexit_sleep_ms=0");
  helper.setProcessEnvironment(environment);
  helper.start(QString::fromUtf8(LOOKUP_STALL_HELPER_PATH), {QString::number(CloseAfterMs)});
  ASSERT_TRUE(helper.waitForStarted(HelperLimitMs));
  const bool finished = helper.waitForFinished(HelperLimitMs);
  const auto ended = Clock::now();
  if (!finished) {
    helper.kill();
    helper.waitForFinished(HelperLimitMs);
    FAIL() << "still running after " << HelperLimitMs << " ms";
  }
  const std::string out = helper.readAllStandardOutput().toStdString();
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.exitCode(), 0);
  EXPECT_NE(out.find("looking up"), std::string::npos) << "the worker never reached the look-up: " << out;
  const auto at = out.find("closing ");
  ASSERT_NE(at, std::string::npos) << out;
  const Clock::time_point closing(std::chrono::nanoseconds(std::stoll(out.substr(at + 8))));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - closing);
  // The close takes tens of milliseconds (bench/app's close benchmark has
  // the figure); only one that waits on the look-up, which answers after a
  // minute, comes near this bound, and a loaded machine does not.
  EXPECT_LT(took, 3s);
}

}  // namespace
