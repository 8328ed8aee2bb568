// The corner line's text for each kind of summary, and the sizes it shows.

#include "exchange/CornerText.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// The 64-bit type carries into the sums below, so 1024 * MiB is worked out in 64 bits. Sizes are
// shown in these binary units with one decimal: 12 * MiB + 300 * 1024 is about 12.29 MiB and reads
// "12.3 MiB".
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// Builds a summary as the worker and the pane would leave it. Leaving out the length means none
// was announced, which is not the same as a length of 0, and leaving out the picture means the
// reply is not shown as one. The status is a std::string, so a row can pass one with a NUL inside.
TPostSummary Summary(TCornerState state, std::string status, std::uint64_t bytes, long long ms,
                     std::optional<std::uint64_t> length = std::nullopt, std::optional<TPictureFacts> picture = {}) {
  TPostSummary summary;
  summary.State = state;
  summary.StatusLine = std::move(status);
  summary.BodyBytes = bytes;
  summary.ContentLength = length;
  summary.Elapsed = milliseconds(ms);
  summary.Picture = std::move(picture);
  return summary;
}

TEST(CornerText, EachOutcomeReadsAsItShould) {
  using O = TCornerState;
  // The three pairs of numbers decide the wording. Here the second pair is smaller than the first,
  // so the text speaks of a top-left part. In fittedPng only the third pair is smaller, 211 high
  // and 3000 * 211 / 2000 = 316 wide after dropping the half, so it reads "fitted to". Where the
  // three agree, the size stands alone.
  const TPictureFacts bigPng{"PNG", 3000, 2000, 419, 211, 419, 211, false};
  const TPictureFacts fittedPng{"PNG", 3000, 2000, 3000, 2000, 316, 211, false};
  const TPictureFacts smallPng{"PNG", 16, 16, 16, 16, 16, 16, false};
  // The flag at the end goes with "no frames"; the picture still reports its 16 by 16 size
  // although nothing of it is shown.
  const TPictureFacts emptyGif{"GIF", 16, 16, 0, 0, 0, 0, true};
  struct Row {
    const char* Why;
    TPostSummary Summary;
    const char* Text;
  };
  // Times are rounded, not cut: 9 ms reads 0.01 s. While posting, one decimal is kept, so 40 ms
  // reads 0.0 s. The row with control bytes gives its length, 21, because a plain literal would
  // end at the NUL it is there to test.
  const Row rows[] = {
      {"nothing before the first post", TPostSummary{}, ""},
      {"a post under way, length unknown: tenths of a second", Summary(O::Posting, "", 12 * MiB + 300 * 1024, 840),
       "Posting\u2026 12.3 MiB \u00B7 0.8 s"},
      {"a post under way with its length known", Summary(O::Posting, "", 12 * MiB + 300 * 1024, 840, GiB),
       "Posting\u2026 12.3 MiB of 1.0 GiB \u00B7 0.8 s"},
      {"a post under way before its reply's head", Summary(O::Posting, "", 0, 40), "Posting\u2026 0 B \u00B7 0.0 s"},
      {"a whole reply: hundredths of a second", Summary(O::Replied, "HTTP/1.0 200 OK", GiB, 2314),
       "200 OK \u00B7 1.0 GiB \u00B7 2.31 s"},
      {"a reply without a body", Summary(O::Replied, "HTTP/1.1 204 No Content", 0, 9),
       "204 No Content \u00B7 0 B \u00B7 0.01 s"},
      {"a failure", Summary(O::Failed, "", 0, 20), "Failed \u00B7 0.02 s"},
      {"a stop keeps its hundredths", Summary(O::Stopped, "", 5 * MiB, 1200), "Stopped \u00B7 1.20 s"},
      {"a body shorter than its Content-Length", Summary(O::Replied, "HTTP/1.0 200 OK", 18, 10, 1000),
       "200 OK \u00B7 18 B of 1,000, cut short \u00B7 0.01 s"},
      {"a body as long as its Content-Length is not cut short", Summary(O::Replied, "HTTP/1.0 200 OK", 18, 10, 18),
       "200 OK \u00B7 18 B \u00B7 0.01 s"},
      {"a picture larger than the pane: the part shown",
       Summary(O::Replied, "HTTP/1.0 200 OK", MiB + 200 * 1024, 50, std::nullopt, bigPng),
       "200 OK \u00B7 1.2 MiB \u00B7 0.05 s \u00B7 PNG 3000 \u00D7 2000, top-left 419 \u00D7 211 shown"},
      {"a picture fitted into the pane: the size it takes there",
       Summary(O::Replied, "HTTP/1.0 200 OK", MiB + 200 * 1024, 50, std::nullopt, fittedPng),
       "200 OK \u00B7 1.2 MiB \u00B7 0.05 s \u00B7 PNG 3000 \u00D7 2000, fitted to 316 \u00D7 211"},
      {"a picture the pane shows whole", Summary(O::Replied, "HTTP/1.0 200 OK", 300, 50, std::nullopt, smallPng),
       "200 OK \u00B7 300 B \u00B7 0.05 s \u00B7 PNG 16 \u00D7 16"},
      {"a GIF with no frames", Summary(O::Replied, "HTTP/1.0 200 OK", 40, 50, std::nullopt, emptyGif),
       "200 OK \u00B7 40 B \u00B7 0.05 s \u00B7 GIF 16 \u00D7 16, no frames"},
      {"a Post that sent nothing", Summary(O::NothingSent, "", 0, 0), "Nothing sent: no row has a name"},
      {"control bytes of a status line show as symbols, never raw",
       Summary(O::Replied, std::string("HTTP/1.0 200 O\x1b[1mK\x7f\0", 21), 1, 10),
       "200 O\u241B[1mK\u2421\u2400 \u00B7 1 B \u00B7 0.01 s"},
      {"a status line that is not UTF-8 reads as the Source page reads it",
       Summary(O::Replied, "HTTP/1.0 200 Gr\xFC\xDF", 1, 10), "200 Gr\u00FC\u00DF \u00B7 1 B \u00B7 0.01 s"},
      {"a long status line is cut to a few words",
       Summary(O::Replied, "HTTP/1.0 200 " + std::string(16000, 'x'), 1, 10),
       "200 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026 \u00B7 1 B \u00B7 0.01 s"},
      {"a status line of one word", Summary(O::Replied, "HTTP/1.0", 1, 10), "HTTP/1.0 \u00B7 1 B \u00B7 0.01 s"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and Why tells which row failed.
  for (const Row& row : rows) EXPECT_EQ(CornerText(row.Summary).toStdString(), row.Text) << row.Why;
}

// Each report of the worker read as a summary: under way until the last
// one, which carries the outcome and the final reply's figures.
TEST(CornerText, ProgressReportsReadAsSummaries) {
  // The outcome's 18 bytes, length of 1000 and 10 ms differ from the report's own figures, so a
  // summary that read the wrong set would fail.
  const auto outcome = [](TPostOutcomeKind kind) {
    TPostProgress progress;
    progress.Received = 7;  // of the body under way: not the final reply's
    progress.Outcome = TPostOutcome{kind, "HTTP/1.0 200 OK", 18, 1000, {}, milliseconds(10)};
    return progress;
  };
  // Outcome stays unset here, and that alone marks the post as still under way.
  TPostProgress underWay;
  underWay.Received = 12 * MiB;
  underWay.Announced = GiB;
  underWay.Elapsed = milliseconds(800);
  struct Row {
    const char* Why;
    TPostProgress Progress;
    TCornerState State;
    std::uint64_t Bytes;
    std::optional<std::uint64_t> Length;
    long long Ms;
  };
  // Failed, stopped and unsent posts keep their byte counts in the summary too; leaving them out
  // of the line is up to CornerText.
  const Row rows[] = {
      {"no outcome: under way, with the body so far", underWay, TCornerState::Posting, 12 * MiB, GiB, 800},
      {"replied: the final reply's figures", outcome(TPostOutcomeKind::Replied), TCornerState::Replied, 18, 1000, 10},
      {"failed", outcome(TPostOutcomeKind::Failed), TCornerState::Failed, 18, 1000, 10},
      {"stopped", outcome(TPostOutcomeKind::Stopped), TCornerState::Stopped, 18, 1000, 10},
      {"nothing sent", outcome(TPostOutcomeKind::NothingSent), TCornerState::NothingSent, 18, 1000, 10},
  };
  for (const Row& row : rows) {
    const TPostSummary summary = SummaryOf(row.Progress);
    EXPECT_EQ(summary.State, row.State) << row.Why;
    EXPECT_EQ(summary.BodyBytes, row.Bytes) << row.Why;
    // Compares optionals, so a missing length would not pass for 1000 or for 0.
    EXPECT_EQ(summary.ContentLength, row.Length) << row.Why;
    EXPECT_EQ(summary.Elapsed, milliseconds(row.Ms)) << row.Why;
    // A progress report yields no picture, whatever its outcome.
    EXPECT_FALSE(summary.Picture) << row.Why;
  }
}

}  // namespace
