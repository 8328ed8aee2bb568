// Hostile servers through the real client on 127.0.0.1: each row must end
// as named, on as many connections as named, and well before the server
// would have let it go. Time and memory figures of the same rows are in
// bench/http/BenchHostileExchange.

#include <gtest/gtest.h>

#include <chrono>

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
    // A hang detector only: the trickling row would take 30 s.
    EXPECT_LT(took, 15s) << row.Why;
  }
}

}  // namespace
