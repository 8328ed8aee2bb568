// The body limit of the sinks that keep what they are given, at its edge:
// every framing, bytes already buffered with the header and bytes received
// after it, and what is left in the sink when the limit fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http/HttpErrors.h"
#include "http/ReplyReader.h"
#include "platform/TMemoryStream.h"

namespace {

// Larger than the reader's own 64 KiB buffer, so the last bytes come through
// a receive into the sink, not a copy of buffered bytes.
constexpr std::size_t ReceivedLimit = 100 * 1024;
// Ten bytes sit well inside the reader's buffer, so the body has already arrived with the header
// and the limit is met while copying buffered bytes.
constexpr std::size_t BufferedLimit = 10;

// Frames the whole body as one chunk: its size in hex, the data, then the zero chunk that ends the
// body. 100 KiB is 102400 bytes, so the size line reads 19000. The body must not be empty, since
// its own size line would then already be the ending zero chunk.
std::string Chunked(const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

struct TLimitRow {
  const char* Why;
  std::string Head;
  bool ChunkedBody;
  std::size_t Limit;
  // The bytes really sent, which may be fewer than the Content-Length in Head announces.
  std::size_t BodySize;
  bool Fails;
};

TEST(BodyLimit, FailsOnTheFirstBytePastItInEveryFraming) {
  const std::string untilClose = "HTTP/1.0 200 OK\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The announced length is given apart from the body, so that a row can announce ten times the
  // limit and then send half of it.
  const auto length = [](std::size_t n) { return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n"; };
  const TLimitRow rows[] = {
      {"until the close, buffered, exactly the limit", untilClose, false, BufferedLimit, BufferedLimit, false},
      {"until the close, buffered, one byte more", untilClose, false, BufferedLimit, BufferedLimit + 1, true},
      {"until the close, received, exactly the limit", untilClose, false, ReceivedLimit, ReceivedLimit, false},
      {"until the close, received, one byte more", untilClose, false, ReceivedLimit, ReceivedLimit + 1, true},
      {"Content-Length, exactly the limit", length(ReceivedLimit), false, ReceivedLimit, ReceivedLimit, false},
      {"Content-Length, one byte more", length(ReceivedLimit + 1), false, ReceivedLimit, ReceivedLimit + 1, true},
      {"a Content-Length past the limit, cut short within it: kept as before", length(10 * ReceivedLimit), false,
       ReceivedLimit, ReceivedLimit / 2, false},
      {"chunked, exactly the limit", chunked, true, ReceivedLimit, ReceivedLimit, false},
      {"chunked, one byte more", chunked, true, ReceivedLimit, ReceivedLimit + 1, true},
  };
  for (const TLimitRow& r : rows) {
    const std::string body(r.BodySize, 'b');
    const std::string bytes = r.Head + (r.ChunkedBody ? Chunked(body) : body);
    for (const bool intoStream : {true, false}) {
      // Reading uses up the source and the reader, so each pass over a sink kind builds its own.
      TMemoryByteSource source(bytes);
      TReplyReader reader(source);
      const TReplyHeader header = reader.ReadHeader();
      TMemoryStream stream;
      stream.Write("pre", 3);  // what was there before the body stays
      TStreamSink streamSink(stream);
      TStringSink stringSink;
      // The cast gives both arms the common base type; the two sink classes have no other type in
      // common for the conditional to yield.
      TBodySink& sink = intoStream ? static_cast<TBodySink&>(streamSink) : stringSink;
      const char* kind = intoStream ? "stream" : "string";
      try {
        reader.ReadBody(header, sink, r.Limit);
        EXPECT_FALSE(r.Fails) << r.Why << " (" << kind << "): no failure";
        if (intoStream) {
          // The three bytes of "pre" stay in front: a body at the limit gives 3 + 102400 = 102403,
          // and the one cut short gives 3 + 51200 = 51203.
          EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(3 + r.BodySize)) << r.Why;
        } else {
          EXPECT_EQ(stringSink.TakeText(), body) << r.Why;
        }
      } catch (const EIdReplyBodyTooLarge& e) {
        EXPECT_TRUE(r.Fails) << r.Why << " (" << kind << "): " << e.Message();
        EXPECT_EQ(e.Limit(), r.Limit);
        if (intoStream) {
          EXPECT_EQ(stream.Size(), 3) << r.Why << ": the body's part is cut back";
          // The position has to go back with the size, or a later write would start past the end
          // of what was kept.
          EXPECT_EQ(stream.Position(), 3) << r.Why;
        } else {
          EXPECT_EQ(stringSink.TakeText(), "") << r.Why << ": the text is let go";
        }
      }
    }
  }
}

TEST(BodyLimit, ARefusedBodyGivesTheReplyBufferBack) {
  // Large enough that the buffer sets room aside for the announced part
  // and populates it ahead on a helper thread.
  constexpr std::size_t AnnouncedLimit = 12 << 20;
  const struct {
    const char* Why;
    std::string Head;
    std::size_t Limit;
  } rows[] = {
      {"until the close: the buffer grew with the bytes", "HTTP/1.0 200 OK\r\n\r\n", ReceivedLimit},
      {"a Content-Length past the limit: the room set aside for it and its populated pages go too",
       "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(2 * AnnouncedLimit) + "\r\n\r\n", AnnouncedLimit},
  };
  for (const auto& r : rows) {
    // One byte past the limit is sent. In the second row the header announces 24 MiB against a
    // limit of 12 MiB, and 12582913 bytes follow.
    const std::string bytes = r.Head + std::string(r.Limit + 1, 'b');
    TMemoryByteSource source(bytes);
    TReplyReader reader(source);
    const TReplyHeader header = reader.ReadHeader();
    TMemoryStream stream;  // empty, as the worker always passes it
    TStreamSink sink(stream);
    EXPECT_THROW(reader.ReadBody(header, sink, r.Limit), EIdReplyBodyTooLarge) << r.Why;
    EXPECT_EQ(stream.Size(), 0) << r.Why;
    EXPECT_EQ(stream.Memory(), nullptr) << r.Why << ": the block is freed, not only emptied";
    EXPECT_EQ(stream.Capacity(), 0u) << r.Why;
  }
}

TEST(BodyLimit, TheMessageNamesTheLimit) {
  struct Row {
    std::size_t Limit;
    const char* Wanted;
  };
  // The message uses the largest unit that divides the limit evenly: 3145728 is also 3072 KiB but
  // reads 3 MiB, while 1000 is no whole number of KiB and stays in bytes.
  const Row rows[] = {
      {std::size_t{1} << 30, "Reply body larger than the limit of 1 GiB; the post was stopped."},
      {64 * 1024, "Reply body larger than the limit of 64 KiB; the post was stopped."},
      {3 * 1024 * 1024, "Reply body larger than the limit of 3 MiB; the post was stopped."},
      {1000, "Reply body larger than the limit of 1000 bytes; the post was stopped."},
  };
  for (const Row& r : rows) EXPECT_EQ(EIdReplyBodyTooLarge(r.Limit).Message(), r.Wanted);
}

}  // namespace
