/*
 * Feeds literal reply bytes to the reply reader and checks the status code, header fields and body
 * that come out, or the exception raised. The header and framing tests go through
 * ReadReplyFromMemory, where the end of the string plays the server's close, so text without its
 * terminator doubles as a cut connection. The last two tests build the chain by hand, from byte
 * source to reader to sink, which lets them look at the sink or the stream behind it. There the
 * header has to be read first, since ReadBody takes its framing from it.
 */
#include "http/ReplyReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "http/HttpErrors.h"
#include "platform/TMemoryStream.h"

namespace {

// -1 stands for a line that yields no usable number, whether the number is missing, malformed or,
// like 99999999999, above what an int holds.
TEST(ParseStatusCode, Table) {
  const struct {
    const char* Why;
    std::string Line;
    int Code;
  } cases[] = {
      {"the usual line", "HTTP/1.1 404 Not Found", 404},
      {"blanks after the first are trimmed", "HTTP/1.0    200   OK", 200},
      {"no reason phrase", "HTTP/1.0 204", 204},
      {"no blank at all", "HTTP/1.0", -1},
      {"not a number", "HTTP/1.0 abc OK", -1},
      {"garbage", "\x01\x02 \xff", -1},
      {"too big for an int", "HTTP/1.0 99999999999 x", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStatusCode(c.Line), c.Code) << c.Why << ": " << c.Line;
}

// A line that starts with a blank or TAB continues the field before it, and the joint becomes a
// single blank: "one ", "\tmore" and "  again" give "one more again". Six lines after the status
// line therefore make three fields.
TEST(ReadReplyHeader, LinesFieldsAndContinuations) {
  const auto reply = ReadReplyFromMemory(
      "HTTP/1.0 200 OK\r\n"
      "X-A:  one \r\n"
      "\tmore\r\n"
      "  again\n"  // a bare LF ends a line too
      "Bare\r\n"
      "x-b: two:three\r\n"
      "\r\n");
  EXPECT_EQ(reply.Header.StatusLine, "HTTP/1.0 200 OK");
  ASSERT_EQ(reply.Header.Fields.size(), 3u);
  EXPECT_EQ(reply.Header.Fields[0].Value, "one more again");
  // A line without a colon is still kept as a field, with its text as the name.
  EXPECT_EQ(reply.Header.Fields[1].Name, "Bare");
  // The look-up ignores case, and the name ends at the first colon, so the second colon stays in
  // the value.
  EXPECT_EQ(reply.Header.Value("X-B").value_or("?"), "two:three");
  EXPECT_EQ(reply.Body, "") << "read until close: nothing came";
}

TEST(ReadReplyHeader, StopsAfter255LinesAndTheRestIsBody) {
  std::string bytes = "HTTP/1.0 200 OK\r\n";
  // Writes H0 to H255, one line more than the header takes. H254 is the last field, and H255 opens
  // the body, which runs to the close and so includes the empty line too.
  for (int i = 0; i < 256; ++i) bytes.append("H").append(std::to_string(i)).append(": v\r\n");
  bytes += "\r\nbody";
  const auto reply = ReadReplyFromMemory(bytes);
  EXPECT_EQ(reply.Header.Fields.size(), 255u);
  EXPECT_EQ(reply.Body, "H255: v\r\n\r\nbody");
}

TEST(ReadReplyHeader, LineLengthLimit) {
  // "HTTP/1.0 200 " is 13 characters, so the padding brings the line to 16384 without its line
  // end. The CR does not count towards the limit.
  const std::string ok = "HTTP/1.0 200 " + std::string(16384 - 13, 'x');  // exactly the limit
  EXPECT_EQ(ReadReplyFromMemory(ok + "\r\n\r\n").Header.StatusLine, ok);
  EXPECT_EQ(ReadReplyFromMemory(ok + "\n\n").Header.StatusLine, ok);
  EXPECT_THROW(ReadReplyFromMemory(ok + "x\r\n"), EIdReadLnMaxLineLengthExceeded);
  // Two past the limit cannot be a line plus CR, whatever comes next.
  EXPECT_THROW(ReadReplyFromMemory(ok + "xy"), EIdReadLnMaxLineLengthExceeded);
  // An endless line fails as soon as it is too long, whatever follows.
  EXPECT_THROW(ReadReplyFromMemory("HTTP/1.0 200 OK\r\nX: " + std::string(100000, 'y')), EIdReadLnMaxLineLengthExceeded);
}

TEST(ReadReplyHeader, CloseBeforeStatusLineAndDuringHeader) {
  EXPECT_THROW(ReadReplyFromMemory(""), EIdConnClosedGracefully);
  EXPECT_THROW(ReadReplyFromMemory("HTTP/1.0 200 OK"), EIdConnClosedGracefully) << "a line cut by the close is no line";
  const auto reply = ReadReplyFromMemory("HTTP/1.0 200 OK\r\nA: 1\r\nB: 2");
  // The cut "B: 2" is dropped without a failure, because the status line had already arrived
  // whole.
  ASSERT_EQ(reply.Header.Fields.size(), 1u) << "the header read so far counts";
  EXPECT_EQ(reply.Header.Fields[0].Name, "A");
}

struct TFramingCase {
  const char* Why;
  std::string Header;  // after the status line, before the empty line
  std::string Rest;    // what follows the empty line
  // The marker shares the field with real bodies, so no row can want the literal text "!closed" as
  // its body.
  std::string Body;    // wanted; "!closed" for EIdConnClosedGracefully
};

// Chunk sizes are hex, so "A" announces ten bytes. An unreadable size counts as 0 and ends the
// body like a last chunk, whereas ffffffffffffffff still fits 64 bits and fails only because the
// close comes first.
TEST(ReadBody, FramingTable) {
  const TFramingCase cases[] = {
      {"Content-Length reads exactly that many", "Content-Length: 3", "abcdef", "abc"},
      {"Content-Length cut short keeps what came", "Content-Length: 10", "abc", "abc"},
      {"Content-Length 0 reads nothing", "Content-Length: 0", "abc", ""},
      {"no Content-Length reads until close", "", "abc", "abc"},
      {"negative Content-Length reads until close", "Content-Length: -5", "abc", "abc"},
      {"a 40-digit Content-Length reads until close", "Content-Length: " + std::string(40, '9'), "abc", "abc"},
      {"just past the 32-bit range reads until close", "Content-Length: 2147483648", "abc", "abc"},
      {"not a number reads until close", "Content-Length: 12x", "abc", "abc"},
      {"chunked: framing removed, one line after the last chunk", "Transfer-Encoding: chunked",
       "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", "abc0123456789"},
      {"chunked anywhere in the value, over Content-Length", "Transfer-Encoding: gzip, chunked\r\nContent-Length: 1",
       "2\r\nhi\r\n0\r\n\r\n", "hi"},
      {"chunked is matched with its exact letters", "Transfer-Encoding: Chunked", "2\r\nhi\r\n0\r\n\r\n",
       "2\r\nhi\r\n0\r\n\r\n"},
      {"size text up to the first blank; a chunk extension ends it too", "Transfer-Encoding: chunked",
       "2 x\r\nhi\r\n3;ext=1\r\nyou\r\n0\r\n\r\n", "hiyou"},
      {"a size that is not hex counts as 0", "Transfer-Encoding: chunked", "zz\r\n\r\n", ""},
      {"only one trailer line is read", "Transfer-Encoding: chunked", "1\r\nx\r\n0\r\nT: 1\r\n\r\n", "x"},
      {"close inside a chunk", "Transfer-Encoding: chunked", "5\r\nab", "!closed"},
      {"close before the last chunk", "Transfer-Encoding: chunked", "1\r\na\r\n", "!closed"},
      {"a huge chunk size grows only with what arrives", "Transfer-Encoding: chunked", "ffffffffffffffff\r\nabc",
       "!closed"},
      {"a chunk size beyond 64 bits counts as 0", "Transfer-Encoding: chunked", std::string(40, 'f') + "\r\n\r\n", ""},
  };
  for (const TFramingCase& c : cases) {
    // An empty Header must add no line end of its own: a second CR LF would end the header early
    // and push the real empty line into the body.
    const std::string bytes = "HTTP/1.1 200 OK\r\n" + (c.Header.empty() ? "" : c.Header + "\r\n") + "\r\n" + c.Rest;
    if (c.Body == "!closed") {
      EXPECT_THROW(ReadReplyFromMemory(bytes), EIdConnClosedGracefully) << c.Why;
      continue;
    }
    // Catching here names the row that raised and lets the rows after it run.
    try {
      EXPECT_EQ(ReadReplyFromMemory(bytes).Body, c.Body) << c.Why;
    } catch (const Exception& e) {
      ADD_FAILURE() << c.Why << ": raised " << e.Message();
    }
  }
}


// Keeps nothing; records what the framing announced to it.
class TAnnouncementSink final : public TBodySink {
public:
  TSinkRoom Reserve(std::size_t wanted) override {
    // Hands out at least one byte of room even when 0 is wanted. The buffer is reused, so the room
    // is good only until the next Reserve.
    FScratch.resize(std::max<std::size_t>(1, wanted));
    return {FScratch.data(), FScratch.size()};
  }
  void Commit(std::size_t) override {}
  void Expect(std::size_t count) override { Announced.push_back(count); }
  std::vector<std::size_t> Announced;

private:
  std::vector<char> FScratch;
};

// Only a Content-Length is announced to the sink, and within the limit: the
// other framings tell nothing of the size ahead.
TEST(ReadBody, AnnouncesAContentLengthWithinTheLimit) {
  constexpr std::size_t Limit = 1000;
  const struct {
    const char* Why;
    std::string Header;
    std::string Rest;
    // One entry per Expect call, so an empty list means the sink was told nothing.
    std::vector<std::size_t> Announced;
  } cases[] = {
      {"a Content-Length is announced as it stands", "Content-Length: 3", "abc", {3}},
      {"one past the limit is announced as the limit", "Content-Length: 5000", "abc", {Limit}},
      {"Content-Length 0 has no body to announce", "Content-Length: 0", "", {}},
      {"until the close: nothing known ahead", "", "abc", {}},
      {"chunked: no chunk size is announced", "Transfer-Encoding: chunked\r\nContent-Length: 3", "3\r\nabc\r\n0\r\n\r\n", {}},
  };
  for (const auto& c : cases) {
    const std::string bytes = "HTTP/1.1 200 OK\r\n" + (c.Header.empty() ? "" : c.Header + "\r\n") + "\r\n" + c.Rest;
    TMemoryByteSource source(bytes);
    // The same reader must serve header and body, as reading the header may already have fetched
    // body bytes.
    TReplyReader reader(source);
    const TReplyHeader header = reader.ReadHeader();
    TAnnouncementSink sink;
    // In the row that announces 5000, three bytes arrive before the close, so the body itself
    // stays below Limit and the call returns.
    reader.ReadBody(header, sink, Limit);
    EXPECT_EQ(sink.Announced, c.Announced) << c.Why;
  }
}

// A large Content-Length into the reply buffer, with the body as announced,
// cut short by the close, or followed by more bytes than it said: the buffer
// holds exactly what the framing gives, and the room set aside for the
// announcement does not outlast the share.
TEST(ReadBody, ALargeAnnouncedBodyIntoTheReplyBuffer) {
  const std::size_t announced = 20 << 20;  // well past where the buffer sets room aside
  const struct {
    const char* Why;
    std::size_t Sent;
    std::size_t Kept;
  } cases[] = {
      {"as announced", announced, announced},
      {"cut short by the close: what came", announced / 2 + 1, announced / 2 + 1},
      {"more than announced: the announced length only", announced + 4096, announced},
  };
  std::string body(announced + 4096, '\0');
  // The pattern repeats every 23 bytes, which shares no factor with a power of two. A block lost
  // or doubled at such a size shows: 65536 bytes shift the letters by 9.
  for (std::size_t at = 0; at < body.size(); ++at) body[at] = static_cast<char>('a' + at % 23);
  for (const auto& c : cases) {
    const std::string bytes =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n" + body.substr(0, c.Sent);
    TMemoryByteSource source(bytes);
    TReplyReader reader(source);
    const TReplyHeader header = reader.ReadHeader();
    TMemoryStream stream;
    TStreamSink sink(stream);
    reader.ReadBody(header, sink);
    const TSharedBytes kept = stream.Share();
    ASSERT_EQ(kept.Size(), c.Kept) << c.Why;
    // Capacity is read after Share(): in the cut row it must be down to the 10485761 bytes that
    // came, not the 20971520 announced.
    EXPECT_EQ(stream.Capacity(), c.Kept) << c.Why;
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of both bodies.
    EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(kept.Data()), kept.Size()) ==
                std::string_view(body).substr(0, c.Kept))
        << c.Why;
  }
}

}  // namespace
