// Hostile servers through the real client on 127.0.0.1: each row must end
// as named, on as many connections as named, and (where the row says so)
// before the server got all of its bytes out. Time and memory figures of the
// same rows are in bench/http/BenchHostileExchange.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "HostileExchangeRows.h"

namespace {

using namespace std::chrono_literals;

TEST(HostileExchange, EachRowEndsAsNamedWithoutBeingHeld) {
  for (const THostileRow& row : HostileRows()) {
    TScriptedServer server;
    row.Arrange(server);
    const auto started = std::chrono::steady_clock::now();
    const std::string outcome = PostForOutcome(server.Url("/"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.substr(0, 200), row.Outcome) << row.Why;
    EXPECT_TRUE(server.WaitForConnections(row.Connections, 5s)) << row.Why;
    EXPECT_EQ(server.ConnectionCount(), row.Connections) << row.Why;
    if (row.FirstConnectionSendsFewerThan != std::string::npos) {
      // Read once the post is over: a client that held on to the end would
      // have taken every byte before it returned.
      const std::vector<std::size_t> sent = server.BytesSent();
      ASSERT_FALSE(sent.empty()) << row.Why;
      EXPECT_LT(sent[0], row.FirstConnectionSendsFewerThan) << row.Why << ": the client waited for every byte";
    }
    // A hang detector only, far above any row's time.
    EXPECT_LT(took, 60s) << row.Why;
  }
}

}  // namespace
