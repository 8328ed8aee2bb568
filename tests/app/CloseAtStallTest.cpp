// Closing the window while the worker is stuck at each point where a post can
// stall ends the whole process cleanly, with exit code 0, and never hangs.
// How long a close takes is a figure of the close benchmark (bench/app).

#include "CloseStallPoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// A close takes tens of milliseconds, also with every core busy. Only a
// close that waits on something comes near this bound: it lies below the
// 4 s wait limit of a redirect body, which a lost abort would fall back to.
constexpr auto HangBound = 3s;
constexpr int HelperLimitMs = 8000;

TEST(CloseAtStall, EndsTheProcessCleanlyWithoutWaitingOnThePost) {
  for (const TStallPoint& point : StallPoints()) {
    const TCloseOutcome outcome = CloseAtStall(point, CLOSE_HELPER_PATH, HelperLimitMs);
    if (!outcome.Ended) {
      ADD_FAILURE() << point.Why << ": still running after " << HelperLimitMs << " ms";
      continue;
    }
    EXPECT_TRUE(outcome.NormalExit) << point.Why;
    EXPECT_EQ(outcome.ExitCode, 0) << point.Why;
    ASSERT_TRUE(outcome.Took.has_value()) << point.Why << ": no stamp in " << outcome.Output;
    EXPECT_LT(*outcome.Took, HangBound) << point.Why;
    EXPECT_EQ(outcome.Requests, point.RequestsFirst) << point.Why << ": the post had not begun";
    EXPECT_EQ(outcome.Requests, outcome.ListenerOnly ? 0u : 1u) << point.Why << ": the post had not begun";
    if (point.AtDelivery) {
      EXPECT_NE(outcome.Output.find("delivered 0"), std::string::npos)
          << point.Why << ": the reply was shown before the close";
    }
  }
}

}  // namespace
