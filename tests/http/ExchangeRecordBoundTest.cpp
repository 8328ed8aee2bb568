// The record's bound over real sockets: a loopback server answers with 14
// redirects, each with the most header a reply may have (255 lines of
// 16 KiB), and then the reply. The record keeps 1 MiB of it and counts the
// rest; the post itself ends as it would without a record.

#include <gtest/gtest.h>

#include <string>

#include "PostOutcome.h"
#include "ScriptedServer.h"
#include "TestClient.h"
#include "http/HttpLimits.h"
#include "http/record/ExchangeRecordText.h"
#include "http/record/TExchangeRecord.h"

namespace {

// A header line of the longest length a reply line may have.
std::string LongestHeaderLine(std::size_t index) {
  const std::string name = "X-Fill-" + std::to_string(index) + ": ";
  return name + std::string(HttpLimits::MaxLineLength - name.size(), 'f');
}

TEST(ExchangeRecordBound, FourteenRedirectsOfFullHeadsCostOneMebibyte) {
  constexpr int Redirects = HttpLimits::RedirectMaximum - 1;
  std::string fullHead;
  for (std::size_t i = 0; i < HttpLimits::MaxHeaderLines - 2; ++i) fullHead += LongestHeaderLine(i) + "\r\n";
  TScriptedServer server;
  for (int i = 0; i < Redirects; ++i) {
    server.Reply("HTTP/1.0 302 Found\r\nLocation: /" + std::to_string(i + 1) + "\r\n" + fullHead +
                 "Content-Length: 0\r\n\r\n");
  }
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");

  TTestClient client;
  client.HandleRedirects = true;
  TExchangeRecord record;
  client.SetObserver(&record);
  EXPECT_EQ(PostOutcome(client, server.Url("/")), "reply: done");
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(Redirects + 1));

  EXPECT_LE(record.KeptBytes(), ExchangeRecordLimits::MaxKeptBytes);
  const std::string text = ExchangeRecordText(record);
  // The text adds its marks to what is kept: a few bytes a line.
  EXPECT_LE(text.size(), ExchangeRecordLimits::MaxKeptBytes + 16 * 1024);
  // The first request and part of its reply head are kept; every later
  // request and reply is counted.
  ASSERT_EQ(record.Steps().size(), 1u);
  ASSERT_EQ(record.Steps()[0].Replies.size(), 1u);
  EXPECT_GT(record.Steps()[0].Replies[0].LinesNotKept, 0u);
  const TNotKept& notKept = record.NotKept();
  EXPECT_EQ(notKept.Requests, static_cast<std::uint64_t>(Redirects));
  EXPECT_EQ(notKept.Replies, static_cast<std::uint64_t>(Redirects));
  EXPECT_GT(notKept.Bytes, static_cast<std::uint64_t>(Redirects) * fullHead.size() / 2);
  EXPECT_NE(text.find("* \u2026 14 more requests, 14 more replies, " + GroupedCount(notKept.Bytes) +
                      " bytes, not kept\n* done after "),
            std::string::npos);
  const std::string ending = ", 4 B received\n";
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

}  // namespace
