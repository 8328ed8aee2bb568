// Throwing a redirect body away: within the bounds the connection stays fit
// for the next request; past the size bound, the time bound or on a broken
// body it does not.

#include "http/RedirectBodyDiscard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "http/HttpErrors.h"

namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test (or its source) moves it.
struct THandClock {
  TDeadlineByteSource::TClock::time_point At{};
  TDeadlineByteSource::TNow Now() {
    return [this] { return At; };
  }
};

// Serves fixed bytes, then reports a close; records the wait limit of each
// receive, and can stall (time out) once its bytes are out. With a hand
// clock, each receive takes `step` of its time and hands out at most
// `piece` bytes, as a server that trickles.
class TRecordingSource : public TByteSource {
public:
  TRecordingSource(std::string bytes, bool stallAtEnd) : FBytes(std::move(bytes)), FStallAtEnd(stallAtEnd) {}
  void Trickle(THandClock& clock, std::chrono::milliseconds step, std::size_t piece) {
    FClock = &clock;
    FStep = step;
    FPiece = piece;
  }
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override {
    Waits.push_back(waitMilliseconds);
    if (FClock) FClock->At += FStep;
    if (FAt == FBytes.size()) {
      if (FStallAtEnd) throw EIdReadTimeout();
      return 0;
    }
    const std::size_t count = std::min({capacity, FPiece, FBytes.size() - FAt});
    FBytes.copy(target, count, FAt);
    FAt += count;
    return count;
  }
  std::vector<int> Waits;
  std::size_t HandedOut() const { return FAt; }

private:
  std::string FBytes;
  bool FStallAtEnd;
  std::size_t FAt = 0;
  THandClock* FClock = nullptr;
  std::chrono::milliseconds FStep{};
  std::size_t FPiece = std::string::npos;
};

struct TDiscardCase {
  const char* Why;
  std::string Reply;  // header and body
  bool StallAtEnd;    // the source times out instead of closing after its bytes
  bool Fit;
};

std::string Redirect(const std::string& framing, const std::string& body) {
  return "HTTP/1.0 302 Found\r\nLocation: /b\r\n" + framing + "\r\n" + body;
}

TEST(DiscardRedirectBody, Table) {
  const std::string mib(1 << 20, 'x');
  const TDiscardCase cases[] = {
      {"a short body", Redirect("Content-Length: 4\r\n", "skip"), true, true},
      {"no body", Redirect("Content-Length: 0\r\n", ""), true, true},
      {"exactly the size bound", Redirect("Content-Length: 1048576\r\n", mib), true, true},
      {"one byte past the size bound", Redirect("Content-Length: 1048577\r\n", mib + "x"), true, false},
      {"a chunked body past the size bound",
       Redirect("Transfer-Encoding: chunked\r\n", "100001\r\n" + mib + "x\r\n0\r\n\r\n"), true, false},
      {"a broken chunked body", Redirect("Transfer-Encoding: chunked\r\n", "4\r\nab"), false, false},
      {"a body that stops coming", Redirect("Content-Length: 10\r\n", "abc"), true, false},
  };
  for (const TDiscardCase& c : cases) {
    TRecordingSource source(c.Reply, c.StallAtEnd);
    TDeadlineByteSource deadline(source);
    TReplyReader reader(deadline);
    const TReplyHeader header = reader.ReadHeader();
    EXPECT_EQ(DiscardRedirectBody(reader, deadline, header), c.Fit) << c.Why;
  }
}

TEST(DiscardRedirectBody, ReadsNoMoreThanTheLimitAndOneByte) {
  const std::size_t limit = 1 << 20;
  const std::string reply = Redirect("Content-Length: 67108864\r\n", std::string(64 << 20, 'x'));
  TRecordingSource source(reply, true);
  TDeadlineByteSource deadline(source);
  TReplyReader reader(deadline);
  const TReplyHeader header = reader.ReadHeader();
  const std::size_t headerSize = reply.find("\r\n\r\n") + 4;
  // The header read may have fetched up to one receive buffer (64 KiB) of body.
  const std::size_t readAhead = source.HandedOut() - headerSize;
  EXPECT_FALSE(DiscardRedirectBody(reader, deadline, header));
  EXPECT_EQ(source.HandedOut() - headerSize, std::max(readAhead, limit + 1));
}

// A body of 10 pieces of 10000 bytes whose every receive takes `Step` of a
// hand clock: each wait gets only what is left of the 4 s.
struct TTrickleCase {
  const char* Why;
  std::chrono::milliseconds Step;
  bool Fit;
  std::vector<int> Waits;  // the wait limit of each receive of the discard
};

TEST(DiscardRedirectBody, EveryWaitGetsOnlyWhatIsLeftOfTheBound) {
  const TTrickleCase cases[] = {
      {"300 ms a piece: the whole body fits in the 4 s, but only if every wait shrinks", 300ms, true,
       {4000, 3700, 3400, 3100, 2800, 2500, 2200, 1900, 1600, 1300}},
      // Four receives use up the 4 s, and the fifth is not even asked for,
      // however much body is still to come.
      {"a second a piece: the trickle costs the connection", 1000ms, false, {4000, 3000, 2000, 1000}},
  };
  for (const TTrickleCase& c : cases) {
    THandClock clock;
    TRecordingSource trickle(Redirect("Content-Length: 100000\r\n", std::string(100000, 'x')), true);
    trickle.Trickle(clock, c.Step, 10000);
    TDeadlineByteSource deadline(trickle, clock.Now());
    TReplyReader reader(deadline);
    const TReplyHeader header = reader.ReadHeader();
    trickle.Waits.clear();
    EXPECT_EQ(DiscardRedirectBody(reader, deadline, header), c.Fit) << c.Why;
    EXPECT_EQ(trickle.Waits, c.Waits) << c.Why;
    // After the discard, waits are without limit again.
    trickle.Waits.clear();
    char byte;
    try {
      deadline.Receive(&byte, 1, -1);
    } catch (const EIdReadTimeout&) {
      // the source stalls at its end
    }
    ASSERT_EQ(trickle.Waits.size(), 1u) << c.Why;
    EXPECT_EQ(trickle.Waits[0], -1) << c.Why;
  }
}

// Hands out its bytes, then reports an abort, as a socket does once Abort()
// has woken its wait.
class TAbortedSource : public TRecordingSource {
public:
  explicit TAbortedSource(std::string bytes) : TRecordingSource(bytes, false), FSize(bytes.size()) {}
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override {
    if (HandedOut() == FSize) throw EIdPostAborted();
    return TRecordingSource::Receive(target, capacity, waitMilliseconds);
  }

private:
  std::size_t FSize;
};

TEST(DiscardRedirectBody, AnAbortEndsTheDiscardAndThePost) {
  // Swallowed like a slow body, the abort would cost only the connection and
  // the post would wait out the 4 s before it noticed.
  TAbortedSource source(Redirect("Content-Length: 100\r\n", "part"));
  TDeadlineByteSource deadline(source);
  TReplyReader reader(deadline);
  const TReplyHeader header = reader.ReadHeader();
  EXPECT_THROW(DiscardRedirectBody(reader, deadline, header), EIdPostAborted);
}

TEST(DeadlineByteSource, PastTheDeadlineFailsWithoutWaiting) {
  TRecordingSource source("abc", false);
  TDeadlineByteSource deadline(source);
  deadline.SetDeadline(TDeadlineByteSource::TClock::now() - 1ms);
  char target[4];
  EXPECT_THROW(deadline.Receive(target, sizeof target, -1), EIdReadTimeout);
  EXPECT_TRUE(source.Waits.empty()) << "the source was not asked";
  deadline.SetDeadline(TDeadlineByteSource::TClock::now() + 10s);
  EXPECT_EQ(deadline.Receive(target, sizeof target, 250), 3u);
  ASSERT_EQ(source.Waits.size(), 1u);
  EXPECT_EQ(source.Waits[0], 250) << "a shorter wait of the caller's own stays";
}

}  // namespace
