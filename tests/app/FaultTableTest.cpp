// Faults of the server and the network, through the worker and the window:
// each row must end in its one outcome the user sees (the error box's text,
// or the reply's text in the Source pane), and the next Post must still be
// sent and shown. Plus the stalls that only an abort ends, and chunk sizes
// that must never be trusted for memory.

#include "TestClient.h"
#include "PostingWindowTest.h"
#include "RefusingPort.h"
#include "SampleThread.h"
#include "ScriptedServer.h"
#include "Unit2.h"
#include "http/HttpErrors.h"
#include "http/TIdHTTP.h"
#include "platform/Delivery.h"
#include "platform/textview/TMemo.h"
#include "platform/TValueListEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int RowWaitMs = 5000;
// Ample for a post whose reply has come to end on loopback.
constexpr int PostEndsMs = 200;

struct TFaultRow {
  const char* Why;
  // Scripts the server and returns the URL to post to.
  std::function<std::string(TScriptedServer&)> Arrange;
  std::optional<std::string> Box;   // the error box's text wanted, or
  std::optional<std::string> Text;  // the Source pane's text wanted
};

TScriptedAnswer Answer(std::string bytes) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  return answer;
}

// A reply that the server cuts off after its last byte: the client reads the
// close right after it.
std::function<std::string(TScriptedServer&)> Replying(std::string bytes) {
  return [bytes](TScriptedServer& server) {
    server.Reply(bytes);
    return server.Url("/");
  };
}

std::string ManyHeaderLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "H" + std::to_string(i) + ": v\r\n";
  return lines;
}

class FaultTable : public PostingWindowTest {
protected:
  TScriptedServer server;
  TRefusingPort refusing;
};

TEST_F(FaultTable, EachFaultEndsInItsOutcomeAndTheNextPostIsSent) {
  const std::string tenThousand = ManyHeaderLines(10000);
  // After the 255th header line the header is complete; with no
  // Content-Length among those lines, the body is all the rest until the close.
  const std::string afterHeader = tenThousand.substr(ManyHeaderLines(255).size()) + "\r\nend";
  const TFaultRow rows[] = {
      {"a refused connect",
       [this](TScriptedServer&) { return "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/"; },
       "Socket Error # 10061\r\nConnection refused.", std::nullopt},
      // Under the reserved .invalid TLD (RFC 6761 section 6.4). glibc would
      // still ask the DNS server for nohost.invalid; an empty label makes it
      // refuse the name before any query leaves the machine.
      {"a host name that does not resolve", [](TScriptedServer&) { return std::string("http://nohost..invalid/"); },
       "Socket Error # 11001\r\nHost not found.", std::nullopt},
      {"a close before the status line", Replying(""), "Connection Closed Gracefully.", std::nullopt},
      {"a close inside a chunked body",
       Replying("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabc"), "Connection Closed Gracefully.",
       std::nullopt},
      {"a close inside a Content-Length body: what came is the body",
       Replying("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"), std::nullopt, "partial"},
      {"a close during the header: the reply is handled with the lines so far",
       Replying("HTTP/1.0 200 OK\r\nContent-Length: 4\r\nX-Cut: par"), std::nullopt, std::nullopt},
      {"a byte every 100 ms: slow, but whole",
       [](TScriptedServer& scripted) {
         TScriptedAnswer slow = Answer("HTTP/1.0 200\n\nok");  // short, so the row takes about 1.6 s
         slow.MillisecondsPerByte = 100;
         scripted.AddConnection({slow});
         return scripted.Url("/");
       },
       std::nullopt, "ok"},
      {"10,000 header lines: 255 are the header, the rest is body",
       Replying("HTTP/1.0 200 OK\r\n" + tenThousand + "\r\nend"), std::nullopt, afterHeader},
      {"a 16,385-character header line",
       Replying("HTTP/1.0 200 OK\r\nX: " + std::string(16385 - 3, 'x') + "\r\n\r\n"), "Max line length exceeded.",
       std::nullopt},
      {"a 302 to itself: the 15th redirect fails the post and says so",
       [](TScriptedServer& scripted) {
         for (int i = 0; i < 15; ++i) scripted.Reply("HTTP/1.0 302 Found\r\nLocation: /\r\nContent-Length: 0\r\n\r\n");
         return scripted.Url("/");
       },
       "The server redirected 15 times; the post was stopped.", std::nullopt},
      {"a chunk size of 2^64 - 1, then the close",
       Replying("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc"),
       "Connection Closed Gracefully.", std::nullopt},
      {"a chunk size past 64 bits counts as 0; the close comes before the trailer line",
       Replying("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\n"),
       "Connection Closed Gracefully.", std::nullopt},
  };
  int row = 0;
  for (const TFaultRow& r : rows) {
    ++row;
    // A server of its own per row, so a row that fails leaves no answer
    // queued for the next.
    TScriptedServer rowServer;
    const std::size_t boxesBefore = boxes.Boxes.size();
    const std::string textBefore = form->memoHTML->Text();
    Post(r.Arrange(rowServer));
    if (r.Box) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Boxes.size() > boxesBefore; }, RowWaitMs)) << r.Why << ": no box";
      EXPECT_EQ(boxes.Boxes.back().Text, *r.Box) << r.Why;
      EXPECT_EQ(form->memoHTML->Text(), textBefore) << r.Why << ": a failure changed the pane";
    } else if (r.Text) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() != textBefore; }, RowWaitMs)) << r.Why;
      const std::string& got = form->memoHTML->Text();
      EXPECT_TRUE(got == *r.Text) << r.Why << "\n  wanted " << r.Text->size() << " bytes: \"" << r.Text->substr(0, 40)
                                  << "\"\n  got    " << got.size() << " bytes: \"" << got.substr(0, 40) << "\"";
    } else {
      // Nothing to see: let the post end first, or the next Post, made
      // during it, would be discarded with it.
      ASSERT_TRUE(rowServer.WaitForRequests(1, std::chrono::milliseconds(RowWaitMs))) << r.Why;
      QTest::qWait(PostEndsMs);
      EXPECT_EQ(form->memoHTML->Text(), textBefore) << r.Why << ": a reply without a body was shown";
    }
    // The next Post is sent and shown. (For a reply without a body, this is
    // also what shows that it was taken without a failure.)
    const std::string marker = "next" + std::to_string(row);
    rowServer.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(marker.size()) + "\r\n\r\n" + marker);
    Post(rowServer.Url("/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == marker; }, RowWaitMs))
        << r.Why << ": the next Post was not shown; pane holds \"" << form->memoHTML->Text().substr(0, 40) << "\"";
    EXPECT_EQ(boxes.Boxes.size(), boxesBefore + (r.Box ? 1 : 0)) << r.Why << ": boxes shown";
  }
}

TEST_F(FaultTable, SilentServerHoldsThePostUntilItIsAborted) {
  TScriptedAnswer silent;
  silent.Hold = true;
  server.AddConnection({silent});
  Post(server.Url("/"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests().size() == 1; }, RowWaitMs));
  QTest::qWait(400);  // no time limit ends it on its own
  TSampleThread* worker = form->Worker();
  EXPECT_TRUE(worker->FLooping.load());
  EXPECT_TRUE(boxes.Boxes.empty());
  EXPECT_EQ(form->memoHTML->Text(), "");

  // Only an abort that is lost comes near this bound.
  constexpr auto HangBound = 5s;
  const auto start = Clock::now();
  worker->Terminate();
  DeliverWhileWaiting([&] { return !worker->FLooping.load() || Clock::now() - start > HangBound; }, 10ms);
  EXPECT_FALSE(worker->FLooping.load()) << "the abort did not end the post";
  EXPECT_TRUE(boxes.Boxes.empty()) << "an abort at the stop is no failure to show";
}

// The peak of the process's virtual size, in KiB: an allocation that trusts
// an announced size shows here even when its pages are never touched.
long VmPeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmPeak:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

TEST(ChunkSizes, AreNeverTrustedForMemory) {
  struct Row {
    const char* Why;
    std::string Size;
  };
  const Row rows[] = {
      {"2^64 - 1", "ffffffffffffffff"},
      {"2^31 - 1: an allocation of it would succeed and go unnoticed", "7fffffff"},
      {"just under 2^64 with a leading zero", "0fffffffffffffff0"},
  };
  // The reader asks for 1 MiB at a time; threads and their malloc arenas
  // add address space of their own, but far below the 2 GiB the smallest
  // size here would take if it were trusted.
  constexpr long GrowthLimitKiB = 512 * 1024;
  TScriptedServer server;
  TTestClient client;
  {
    // A first exchange sets up the server's threads and their arenas.
    server.Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n");
    TStringList params;
    TMemoryStream reply;
    client.Post(server.Url("/"), params, reply);
  }
  for (const Row& r : rows) {
    server.Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + r.Size + "\r\nabc");
    TStringList params;
    params.Add("a=1");
    TMemoryStream reply;
    const long before = VmPeakKiB();
    try {
      client.Post(server.Url("/"), params, reply);
      ADD_FAILURE() << r.Why << ": no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Connection Closed Gracefully.") << r.Why;
    }
    EXPECT_EQ(reply.Size(), 3) << r.Why << ": only the bytes that came";
    EXPECT_LT(VmPeakKiB() - before, GrowthLimitKiB) << r.Why;
  }
}

}  // namespace
