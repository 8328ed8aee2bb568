// A server that closes the connection after every possible number of bytes of
// a reply, scripted in memory under the client's real driver, the bytes
// handed over whole and then one at a time: each cut position must give the
// outcome the framing rules name for where it falls.
//   before the status line's LF      -> "Connection Closed Gracefully."
//   inside the header                -> the lines that came are the header
//   inside a Content-Length body     -> the bytes that came are the body
//   inside a chunked body            -> "Connection Closed Gracefully."
// A line cut by the close is no line: it must not count as a header line.

#include "TestClient.h"
#include "PostOutcome.h"
#include "doubles/MemoryConnection.h"
#include "http/TIdHTTP.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string Closed = "fails: Connection Closed Gracefully.";
const std::string NoBodyOutcome = "no body";

// Control characters made visible, for the failure report.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Where a text ends inside the reply: the offset just past it.
std::size_t After(const std::string& reply, const std::string& text) { return reply.find(text) + text.size(); }

struct TCutKind {
  const char* Why;
  std::string Reply;
  // The outcome wanted when the server closes after `sent` bytes, as
  // PostOutcome.h names it.
  std::function<std::string(std::size_t sent)> Wanted;
};

TEST(ReplyCutSweep, EveryCutPositionEndsByTheFramingRules) {
  // A 200 with a Location header is a redirect; without it (cut before the
  // line's LF) it is a success with an empty body. The header stays empty
  // of anything else that would change the outcome.
  const std::string headerReply = "HTTP/1.0 200 OK\r\nX-First: 1\r\nLocation: http://next/next\r\nX-Last: 2\r\n\r\n";
  const std::string lengthReply = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
  const std::string chunkedReply =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n";
  const std::string followed = "reply: done";

  const TCutKind kinds[] = {
      {"a header whose Location line decides", headerReply,
       [&](std::size_t sent) -> std::string {
         if (sent < After(headerReply, "OK\r\n")) return Closed;
         if (sent < After(headerReply, "/next\r\n")) return NoBodyOutcome;  // Location not yet a whole line
         return followed;
       }},
      {"a Content-Length body", lengthReply,
       [&](std::size_t sent) -> std::string {
         const std::size_t body = After(lengthReply, "\r\n\r\n");
         if (sent < After(lengthReply, "OK\r\n")) return Closed;
         if (sent <= body) return NoBodyOutcome;  // framing chosen, but the close came first
         return "reply: " + lengthReply.substr(body, sent - body);
       }},
      {"a chunked body", chunkedReply,
       [&](std::size_t sent) -> std::string {
         if (sent < After(chunkedReply, "OK\r\n")) return Closed;
         if (sent < After(chunkedReply, "chunked\r\n")) return NoBodyOutcome;  // read until the close: nothing
         if (sent < chunkedReply.size()) return Closed;  // also when only the last CR LF is missing
         return "reply: abcdefg";
       }},
  };

  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
    TMemoryConnector connector;
    connector.PieceSize = piece;
    TTestClient client(connector);
    client.HandleRedirects = true;
    std::size_t connectionsWanted = 0;
    for (const TCutKind& kind : kinds) {
      for (std::size_t sent = 0; sent <= kind.Reply.size(); ++sent) {
        const std::string wanted = kind.Wanted(sent);
        connector.Add({kind.Reply.substr(0, sent)});
        ++connectionsWanted;
        if (wanted == followed) {
          connector.Add({"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
          ++connectionsWanted;
        }
        const std::string got = PostOutcome(client, "http://srv/");
        EXPECT_EQ(got, wanted) << kind.Why << ", pieces of " << piece << ", closed after " << sent << " bytes: \""
                               << Visible(kind.Reply.substr(0, sent)) << "\"";
        // A mismatch must not shift every later row.
        while (connector.RepliesLeft() > 0) PostOutcome(client, "http://srv/");
      }
    }
    EXPECT_EQ(connector.ConnectionCount(), connectionsWanted) << "pieces of " << piece;
  }
}

}  // namespace
