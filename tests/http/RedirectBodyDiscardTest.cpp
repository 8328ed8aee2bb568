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

// Serves fixed bytes, then reports a close; records the wait limit of each
// receive, and can stall (time out) once its bytes are out.
class TRecordingSource : public TByteSource {
public:
  TRecordingSource(std::string bytes, bool stallAtEnd) : FBytes(std::move(bytes)), FStallAtEnd(stallAtEnd) {}
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override {
    Waits.push_back(waitMilliseconds);
    if (FAt == FBytes.size()) {
      if (FStallAtEnd) throw EIdReadTimeout();
      return 0;
    }
    const std::size_t count = std::min(capacity, FBytes.size() - FAt);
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

TEST(DiscardRedirectBody, EveryWaitGetsOnlyWhatIsLeftOfTheBound) {
  // Longer than the reader's buffer, so the body needs receives of its own.
  TRecordingSource slow(Redirect("Content-Length: 100000\r\n", std::string(100000, 'x')), true);
  TDeadlineByteSource slowDeadline(slow);
  TReplyReader slowReader(slowDeadline);
  const TReplyHeader slowHeader = slowReader.ReadHeader();
  slow.Waits.clear();
  EXPECT_TRUE(DiscardRedirectBody(slowReader, slowDeadline, slowHeader));
  ASSERT_FALSE(slow.Waits.empty());
  for (const int wait : slow.Waits) {
    EXPECT_GT(wait, 3000) << "a wait limited by what is left of 4 s";
    EXPECT_LE(wait, 4000);
  }
  // After the discard, waits are without limit again.
  slow.Waits.clear();
  char byte;
  EXPECT_THROW(slowDeadline.Receive(&byte, 1, -1), EIdReadTimeout);  // the source stalls at its end
  ASSERT_EQ(slow.Waits.size(), 1u);
  EXPECT_EQ(slow.Waits[0], -1);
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
