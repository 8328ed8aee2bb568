// A server that closes the connection after every possible number of bytes of
// a reply, over a real socket: each cut position must give the outcome the
// framing rules name for where it falls.
//   before the status line's LF      -> "Connection Closed Gracefully."
//   inside the header                -> the lines that came are the header
//   inside a Content-Length body     -> the bytes that came are the body
//   inside a chunked body            -> "Connection Closed Gracefully."
// A line cut by the close is no line: it must not count as a header line.

#include "ScriptedServer.h"
#include "http/TIdHTTP.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string Closed = "Connection Closed Gracefully.";

// How a post ended: a failure's message, or the body.
struct TOutcome {
  std::string Failure;
  std::string Body;
  bool operator==(const TOutcome&) const = default;
};

std::string Show(const TOutcome& outcome) {
  return outcome.Failure.empty() ? "body \"" + outcome.Body + "\"" : "failure \"" + outcome.Failure + "\"";
}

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
  // The outcome wanted when the server closes after `sent` bytes.
  std::function<TOutcome(std::size_t sent)> Wanted;
};

TOutcome PostOnce(TIdHTTP& client, const std::string& url) {
  TStringList params;
  params.Add("a=1");
  TMemoryStream reply;
  try {
    client.Post(url, params, reply);
  } catch (const Exception& e) {
    return {e.Message(), ""};
  }
  return {"", std::string(reply.Memory() ? reply.Memory() : "", static_cast<std::size_t>(reply.Size()))};
}

TEST(ReplyCutSweep, EveryCutPositionEndsByTheFramingRules) {
  TScriptedServer server;
  TScriptedServer redirectTarget;  // answers the redirects a complete Location line causes
  TIdHTTP client;
  client.HandleRedirects = true;

  // A 200 with a Location header is a redirect; without it (cut before the
  // line's LF) it is a success with an empty body. The header stays empty
  // of anything else that would change the outcome.
  const std::string headerReply =
      "HTTP/1.0 200 OK\r\nX-First: 1\r\nLocation: " + redirectTarget.Url("/next") + "\r\nX-Last: 2\r\n\r\n";
  const std::string lengthReply = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
  const std::string chunkedReply =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n";
  const std::string followed = "done";

  const TCutKind kinds[] = {
      {"a header whose Location line decides", headerReply,
       [&](std::size_t sent) -> TOutcome {
         if (sent < After(headerReply, "OK\r\n")) return {Closed, ""};
         if (sent < After(headerReply, "/next\r\n")) return {"", ""};  // Location not yet a whole line
         return {"", followed};
       }},
      {"a Content-Length body", lengthReply,
       [&](std::size_t sent) -> TOutcome {
         const std::size_t body = After(lengthReply, "\r\n\r\n");
         if (sent < After(lengthReply, "OK\r\n")) return {Closed, ""};
         if (sent < body) return {"", ""};  // framing chosen, but the close came first
         return {"", lengthReply.substr(body, sent - body)};
       }},
      {"a chunked body", chunkedReply,
       [&](std::size_t sent) -> TOutcome {
         if (sent < After(chunkedReply, "OK\r\n")) return {Closed, ""};
         if (sent < After(chunkedReply, "chunked\r\n")) return {"", ""};  // read until the close: nothing
         if (sent < chunkedReply.size()) return {Closed, ""};  // also when only the last CR LF is missing
         return {"", "abcdefg"};
       }},
  };

  std::size_t redirectsWanted = 0;
  std::size_t posts = 0;
  for (const TCutKind& kind : kinds) {
    for (std::size_t sent = 0; sent <= kind.Reply.size(); ++sent) {
      const TOutcome wanted = kind.Wanted(sent);
      if (wanted.Body == followed) {
        redirectTarget.Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n" + followed);
        ++redirectsWanted;
      }
      TScriptedAnswer cut;
      cut.Bytes = kind.Reply;
      cut.CloseAfter = sent;
      server.AddConnection({cut});
      const TOutcome got = PostOnce(client, server.Url("/"));
      ++posts;
      // One mismatch leaves a queued answer behind and shifts every later
      // row, so the sweep stops at the first.
      ASSERT_EQ(got, wanted) << kind.Why << ", closed after " << sent << " bytes: \""
                             << Visible(kind.Reply.substr(0, sent)) << "\"\n  wanted " << Show(wanted) << "\n  got    "
                             << Show(got);
    }
  }
  EXPECT_EQ(server.ConnectionCount(), posts);
  EXPECT_TRUE(redirectTarget.WaitForRequests(redirectsWanted, std::chrono::seconds(5)));
  EXPECT_EQ(redirectTarget.Requests().size(), redirectsWanted);
}

}  // namespace
