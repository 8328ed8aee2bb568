// The worker as the window sees it: the busy pointer while a post is under
// way, the reply buffer's memory given back once a reply has been shown, a
// Post made while a post runs (sent after it), Stop at every point where a
// post can stall, and the progress and outcome it hands over.

#include "../platform/ErrorBoxRecorder.h"
#include "ExpectedRecord.h"
#include "SampleThread.h"
#include "ScriptedServer.h"
#include "StallPoints.h"
#include "StopStallPoints.h"
#include "http/record/ExchangeRecordText.h"
#include "Unit2.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int WorkerWaitMs = 5000;

bool BusyPointerShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::BusyCursor;
}

std::unique_ptr<TForm1> ShownWindow() {
  auto form = std::make_unique<TForm1>();
  form->show();
  return form;
}

void Post(TForm1& form, const std::string& url) {
  form.vledtParam->AppendLine("a=1");
  form.edtURL->setText(QString::fromStdString(url));
  form.btnGet->click();
}

TScriptedAnswer Answer(std::string bytes, int millisecondsPerByte, bool hold) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.MillisecondsPerByte = millisecondsPerByte;
  answer.Hold = hold;
  return answer;
}

// `count` short lines of text, 64 KiB for 4096.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line of a reply\r\n";
  return text;
}

// How a post under way comes to its end in a row of the table below.
enum class TEnding { ReplyShown, NothingShown, FailureShown, WindowClosed };

TEST(BusyPointer, ShowsWhileAPostIsUnderWayHoweverItEnds) {
  struct Row {
    const char* Why;
    TScriptedAnswer Answer;
    TEnding Ending;
  };
  // The first two answers trickle in slowly, so the post lasts long enough
  // to be seen under way; the last two stay silent until the test ends them.
  const Row rows[] = {
      {"a reply with a body: normal again once it is shown",
       Answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", 40, false), TEnding::ReplyShown},
      {"a reply without a body, which is not delivered",
       Answer("HTTP/1.0 204 No Content\r\n\r\n", 40, false), TEnding::NothingShown},
      {"a failed post: its error box meets a normal pointer", Answer("", 0, true), TEnding::FailureShown},
      {"the window closed during the post: the pointer is not left busy", Answer("", 0, true),
       TEnding::WindowClosed},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    std::optional<bool> busyAtBox;
    SetErrorPresenter([&](const std::string&, const std::string& text) {
      boxes.Boxes.push_back({std::string(), text});
      busyAtBox = BusyPointerShown();
    });
    TScriptedServer server;
    server.AddConnection({r.Answer});
    auto form = ShownWindow();
    ASSERT_FALSE(BusyPointerShown()) << r.Why << ": busy before any post";

    Post(*form, server.Url("/"));
    EXPECT_TRUE(QTest::qWaitFor([] { return BusyPointerShown(); }, WorkerWaitMs)) << r.Why << ": not busy during the post";
    switch (r.Ending) {
      case TEnding::ReplyShown:
        EXPECT_TRUE(QTest::qWaitFor([&] { return !BusyPointerShown(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(form->memoHTML->Text(), "hello") << r.Why;
        break;
      case TEnding::NothingShown:
        EXPECT_TRUE(QTest::qWaitFor([&] { return !BusyPointerShown(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(form->memoHTML->Text(), "") << r.Why;
        break;
      case TEnding::FailureShown:
        // Only a connection the server has taken is ended by its stop.
        ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(WorkerWaitMs))) << r.Why;
        server.Stop();  // the held connection closes: the post fails
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(busyAtBox, std::optional<bool>(false)) << r.Why;
        EXPECT_FALSE(BusyPointerShown()) << r.Why;
        break;
      case TEnding::WindowClosed:
        form.reset();
        EXPECT_FALSE(BusyPointerShown()) << r.Why;
        break;
    }
    form.reset();
    // Override cursors stack: one left behind would show in every later row.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << r.Why;
  }
}

// Between posts a reply lives in the pane alone: the worker gives the reply
// buffer's memory back as soon as the delivery has returned, however the
// delivery ended, not only before its next post.
TEST(ReplyBuffer, IsReleasedOnceTheDeliveryHasReturned) {
  struct Row {
    const char* Why;
    std::string Body;
    bool FailureShown;
  };
  const Row rows[] = {
      {"a text reply", Lines(4096), false},
      {"a picture reply that fails to load: a GIF cut short", "GIF", true},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TScriptedServer server;
    server.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(r.Body.size()) + "\r\n\r\n" + r.Body);
    auto form = ShownWindow();
    TSampleThread* worker = form->Worker();
    ASSERT_NE(worker, nullptr);

    // The window's own handlers still run; the test only looks on. The
    // buffer is read when the worker reports the post over, which it queues
    // after releasing the buffer, so the read is ordered after the release.
    const TMemoryStream* lent = nullptr;
    std::int64_t sizeLent = 0;
    std::optional<bool> releasedWhenOver;
    const TReplyEvent showReply = worker->FOnReply;
    worker->FOnReply = [&](TObject* sender, TMemoryStream& stream) {
      lent = &stream;
      sizeLent = stream.Size();
      showReply(sender, stream);
    };
    const TPostStateEvent showState = worker->FOnPostState;
    worker->FOnPostState = [&](TObject* sender, bool posting) {
      if (!posting && lent) releasedWhenOver = lent->Memory() == nullptr && lent->Size() == 0;
      showState(sender, posting);
    };

    Post(*form, server.Url("/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedWhenOver.has_value(); }, WorkerWaitMs)) << r.Why;
    EXPECT_EQ(sizeLent, static_cast<std::int64_t>(r.Body.size())) << r.Why;
    EXPECT_TRUE(*releasedWhenOver) << r.Why;
    if (r.FailureShown) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WorkerWaitMs)) << r.Why;
    } else {
      EXPECT_TRUE(boxes.Boxes.empty()) << r.Why;
    }
    form.reset();
  }
}

// A worker of its own, without a window: what it delivers and hands over is
// recorded on the interface thread, which the test's waits keep running.
class TWatchedWorker {
public:
  TWatchedWorker() {
    FWorker.FOnReply = [this](TObject*, TMemoryStream& stream) {
      Replies.emplace_back(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    };
    FWorker.FOnProgress = [this](TObject*, const TPostProgress& progress) {
      Progress.push_back(progress);
      if (progress.Outcome) Outcomes.push_back(*progress.Outcome);
    };
  }
  TSampleThread& Worker() { return FWorker; }
  void Post(const std::string& url, std::vector<std::string> lines) {
    TStringList params;
    for (std::string& line : lines) params.Add(std::move(line));
    FWorker.SetRequest(url, params);
  }
  bool WaitForOutcomes(std::size_t count) {
    return QTest::qWaitFor([&] { return Outcomes.size() >= count; }, WorkerWaitMs);
  }
  // The record that came with the last outcome.
  std::shared_ptr<const TExchangeRecord> LastRecord() const {
    for (auto p = Progress.rbegin(); p != Progress.rend(); ++p)
      if (p->Outcome) return p->Record;
    return nullptr;
  }

  std::vector<std::string> Replies;
  std::vector<TPostProgress> Progress;
  std::vector<TPostOutcome> Outcomes;

private:
  TSampleThread FWorker;
};

std::string RequestTargetOf(const std::string& request) { return request.substr(0, request.find(" HTTP/1.0")); }
std::string RequestBodyOf(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The worker removes only what it took for a post: what a Post stores while
// that post runs stays pending and goes out next.
TEST(PendingRequest, APostMadeWhileAPostRunsIsSentAfterIt) {
  struct TLaterPost {
    std::string Path;  // empty: a Post with an empty URL
    std::vector<std::string> Lines;
  };
  enum class TFirstEnds { Replied, Failed, Stopped };
  struct Row {
    const char* Why;
    TFirstEnds First;
    std::vector<TLaterPost> During;  // made while the first post runs
    std::vector<TLaterPost> After;   // made once the first post is over
    std::vector<std::string> Wanted;  // every later request: "POST <path> | <body>"
  };
  const Row rows[] = {
      {"a Post during a post goes out after it, to its own URL with its own lines", TFirstEnds::Replied,
       {{"/late", {"b=2"}}}, {}, {"POST /late | b=2"}},
      {"two Posts during a post go out as one request, to the second URL, lines in order", TFirstEnds::Replied,
       {{"/one", {"b=2"}}, {"/two", {"c=3", "b=2"}}}, {}, {"POST /two | b=2&c=3&b=2"}},
      {"lines posted with an empty URL during a post wait for a URL, and go with the next", TFirstEnds::Replied,
       {{"", {"b=2"}}}, {{"/then", {}}}, {"POST /then | b=2"}},
      {"a post that failed drops what it took, not what came during it", TFirstEnds::Failed,
       {{"/late", {"b=2"}}}, {}, {"POST /late | b=2"}},
      {"a stopped post drops what it took, not what came during it", TFirstEnds::Stopped,
       {{"/late", {"b=2"}}}, {}, {"POST /late | b=2"}},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TScriptedServer server;
    TScriptedAnswer first;
    first.Bytes = r.First == TFirstEnds::Failed ? "HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n"
                                                : "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
    // Slow enough for the Posts made during it; held until stopped.
    first.MillisecondsPerByte = r.First == TFirstEnds::Stopped ? 0 : 5;
    first.Hold = r.First == TFirstEnds::Stopped;
    first.Bytes = first.Hold ? std::string() : first.Bytes;
    server.AddConnection({first});
    for (std::size_t i = 0; i < r.Wanted.size(); ++i) server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");

    TWatchedWorker watched;
    watched.Post(server.Url("/first"), {"a=1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() == 1; }, WorkerWaitMs)) << r.Why;
    for (const TLaterPost& later : r.During) watched.Post(later.Path.empty() ? "" : server.Url(later.Path), later.Lines);
    if (r.First == TFirstEnds::Stopped) watched.Worker().StopPost();
    ASSERT_TRUE(watched.WaitForOutcomes(1)) << r.Why;
    for (const TLaterPost& later : r.After) watched.Post(server.Url(later.Path), later.Lines);
    const std::size_t wanted = 1 + r.Wanted.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() >= wanted; }, WorkerWaitMs)) << r.Why;
    QTest::qWait(3 * static_cast<int>(TSampleThread::PollInterval.count()));  // nothing more goes out
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), wanted) << r.Why;
    EXPECT_EQ(RequestTargetOf(requests[0]) + " | " + RequestBodyOf(requests[0]), "POST /first | a=1") << r.Why;
    for (std::size_t i = 0; i < r.Wanted.size(); ++i)
      EXPECT_EQ(RequestTargetOf(requests[i + 1]) + " | " + RequestBodyOf(requests[i + 1]), r.Wanted[i]) << r.Why;
    EXPECT_EQ(boxes.Boxes.size(), r.First == TFirstEnds::Failed ? 1u : 0u) << r.Why;
  }
}

// The record's text with what changes from run to run (times, ports, the
// amount received) written as "#".
std::string StopRecordShape(const std::string& text) {
  std::string shape = std::regex_replace(text, std::regex("[0-9]+ ms"), "# ms");
  shape = std::regex_replace(shape, std::regex("after [0-9]+\\.[0-9] s, [0-9.,]+ [KMG]?i?B received"),
                             "after # s, # received");
  shape = std::regex_replace(shape, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:#");
  return std::regex_replace(shape, std::regex("port [0-9]+"), "port #");
}

// The record of a post to a loopback server, in its shape.
std::string StopRecordOfRequest() {
  return ExpectedRecordOfRequest("# ms: new connection to 127.0.0.1 port #", "POST /", "127.0.0.1:#", "a=1");
}
std::string StopRecordOfHead(const std::vector<std::string>& lines) { return ExpectedRecordOfHead("# ms", lines); }
const std::string StoppedLine = "* stopped after # s, # received\n";
// How long a post may take to reach its stall: the full send window's form
// body of megabytes is built and encoded first, which takes seconds under
// the thread sanitizer. Only a post that never gets there comes near it.
constexpr int StallReachMs = 15000;

// Stop ends the post wherever it waits: the stall points every stop of the
// program is tested at, and those only Stop meets (a look-up, a full send
// window, one byte a second). Each row checks the record's text; the time a
// stop takes is measured by the stop benchmark (bench/http), and the bound
// here only catches a stop that was lost.
TEST(StopPost, EndsThePostAtEachStallAndTheWorkerGoesOn) {
  // The record each stall leaves, in its shape (StopRecordShape).
  const std::vector<std::pair<std::string, std::string>> records = {
      {"a name look-up that hangs", StoppedLine},
      {"a send into a full window: the server reads nothing", StoppedLine},
      {"a server that trickles one byte a second",
       StopRecordOfRequest() + StopRecordOfHead({"HTTP/1.0 200 OK", "Content-Length: 100"}) + StoppedLine},
      {"connecting to a listener that never accepts", StoppedLine},
      {"waiting for the status line of a silent server", StopRecordOfRequest() + StoppedLine},
      {"in the middle of a body that stops coming",
       StopRecordOfRequest() + StopRecordOfHead({"HTTP/1.0 200 OK", "Content-Length: 100"}) + StoppedLine},
      {"in the middle of a slow body",
       StopRecordOfRequest() + StopRecordOfHead({"HTTP/1.0 200 OK", "Content-Length: 5000"}) + StoppedLine},
      {"while a redirect body is being thrown away (its wait limit is 4 s)",
       StopRecordOfRequest() +
           StopRecordOfHead({"HTTP/1.0 302 Found", "Location: /next", "Content-Length: 100"}) +
           "* redirect 302 to /next\n" + StoppedLine},
  };
  THangingLookups lookups;
  for (const TStopStall& r : StopStalls()) {
    const auto wanted = std::find_if(records.begin(), records.end(),
                                     [&](const auto& entry) { return entry.first == r.Why; });
    if (wanted == records.end()) {
      ADD_FAILURE() << r.Why << ": a stall point without its record here";
      continue;
    }
    TErrorBoxRecorder boxes;
    TScriptedServer server;
    std::unique_ptr<TUnansweredListener> listener;
    const std::string url = r.Arrange(server, listener);
    TWatchedWorker watched;
    watched.Post(url, r.Lines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.AtStall(server); }, StallReachMs)) << r.Why;
    QTest::qWait(StallSettleMs);
    const std::size_t requestsAtStop = server.Requests().size();
    watched.Worker().StopPost();
    ASSERT_TRUE(watched.WaitForOutcomes(1)) << r.Why << ": the stop was lost";
    EXPECT_EQ(watched.Outcomes[0].Kind, TPostOutcomeKind::Stopped) << r.Why;
    const auto record = watched.LastRecord();
    ASSERT_NE(record, nullptr) << r.Why;
    EXPECT_EQ(StopRecordShape(ExchangeRecordText(*record)), wanted->second) << r.Why;

    // The next Post goes out at once, to a server that answers.
    TScriptedServer next;
    next.Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nnext");
    watched.Post(next.Url("/"), {"b=2"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.Replies.size() == 1; }, WorkerWaitMs)) << r.Why;
    EXPECT_EQ(watched.Replies, std::vector<std::string>{"next"}) << r.Why << ": only the next post's reply";
    EXPECT_TRUE(boxes.Boxes.empty()) << r.Why << ": a stop shows no box";
    EXPECT_EQ(server.Requests().size(), requestsAtStop) << r.Why << ": the stopped request went again";
  }
}

// How each post ends, as the window is told: the outcome and the record.
TEST(PostOutcome, EachEndingIsHandedOverWithItsFigures) {
  struct Row {
    const char* Why;
    std::string Reply;  // empty: no server is asked
    std::vector<std::string> Lines;
    TPostOutcome Wanted;  // Elapsed is not compared
    bool CutShort;
  };
  using K = TPostOutcomeKind;
  const Row rows[] = {
      {"a reply with a body", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", {"a=1"},
       {K::Replied, "HTTP/1.0 200 OK", 5, 5, "", {}}, false},
      {"a reply without a body is an outcome too, though nothing is delivered",
       "HTTP/1.0 204 No Content\r\n\r\n", {"a=1"}, {K::Replied, "HTTP/1.0 204 No Content", 0, {}, "", {}}, false},
      {"a body shorter than its Content-Length was cut short",
       "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n18 bytes come here", {"a=1"},
       {K::Replied, "HTTP/1.0 200 OK", 18, 1000, "", {}}, true},
      {"a failure carries its message and the status line that caused it",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", {"a=1"},
       {K::Failed, "HTTP/1.1 404 Not Found", 4, 4, "HTTP/1.1 404 Not Found", {}}, false},
      {"no row with a name: nothing is sent, and the window is told so", "", {},
       {K::NothingSent, "", 0, {}, std::string(PostTexts::NothingSent), {}}, false},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TScriptedServer server;
    if (!r.Reply.empty()) server.Reply(r.Reply);
    TWatchedWorker watched;
    watched.Post(server.Url("/"), r.Lines);
    ASSERT_TRUE(watched.WaitForOutcomes(1)) << r.Why;
    const TPostOutcome& got = watched.Outcomes[0];
    EXPECT_EQ(got.Kind, r.Wanted.Kind) << r.Why;
    EXPECT_EQ(got.StatusLine, r.Wanted.StatusLine) << r.Why;
    EXPECT_EQ(got.BodySize, r.Wanted.BodySize) << r.Why;
    EXPECT_EQ(got.BodyAnnounced, r.Wanted.BodyAnnounced) << r.Why;
    EXPECT_EQ(got.Message, r.Wanted.Message) << r.Why;
    EXPECT_EQ(got.CutShort(), r.CutShort) << r.Why;
    EXPECT_EQ(server.Requests().size(), r.Reply.empty() ? 0u : 1u) << r.Why;
    const bool recorded = r.Wanted.Kind != K::NothingSent;
    ASSERT_EQ(watched.LastRecord() != nullptr, recorded) << r.Why;
    if (recorded) {
      const std::string text = ExchangeRecordText(*watched.LastRecord());
      EXPECT_NE(text.find("< " + r.Wanted.StatusLine + "\n"), std::string::npos) << r.Why << "\n" << text;
    }
  }
}

// While a body comes, progress reaches the window at most once per
// ProgressInterval, growing, with what the Content-Length announced; the
// last call carries the outcome.
TEST(PostProgress, ComesAtMostTenTimesASecondAndEndsWithTheOutcome) {
  TScriptedServer server;
  TScriptedAnswer slow;
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 200\r\n\r\n";
  slow.Bytes = head + std::string(200, 'b');
  slow.MillisecondsPerByte = 4;  // the body takes about 0.8 s
  slow.TrickleAfter = head.size();
  server.AddConnection({slow});
  TWatchedWorker watched;
  const auto began = std::chrono::steady_clock::now();
  watched.Post(server.Url("/"), {"a=1"});
  ASSERT_TRUE(watched.WaitForOutcomes(1));
  const auto took = std::chrono::steady_clock::now() - began;

  const std::vector<TPostProgress>& calls = watched.Progress;
  ASSERT_GE(calls.size(), 3u) << "progress while the body came, then the outcome";
  const auto intervals = took / TSampleThread::ProgressInterval;
  EXPECT_LE(calls.size() - 1, static_cast<std::size_t>(intervals) + 1) << "more than one call per interval";
  std::uint64_t before = 0;
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_FALSE(calls[i].Outcome.has_value()) << "call " << i;
    EXPECT_GE(calls[i].Received, before) << "call " << i;
    before = calls[i].Received;
    if (calls[i].Received > 0) {
      EXPECT_EQ(calls[i].Announced, std::optional<std::uint64_t>(200)) << "call " << i;
    }
  }
  EXPECT_GT(before, 0u) << "no progress while the body came";
  ASSERT_TRUE(calls.back().Outcome.has_value());
  EXPECT_EQ(calls.back().Outcome->BodySize, 200u);
  EXPECT_EQ(watched.Replies, std::vector<std::string>{std::string(200, 'b')});
}

}  // namespace
