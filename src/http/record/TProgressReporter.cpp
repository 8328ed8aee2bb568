/*
 * Each event goes to the record first; those between a post's beginning and its end then check
 * whether a hand-over is due, so what is handed over includes the event that set it off. No timer
 * runs here: while no event comes, nothing is handed over. The hand-over function runs on the
 * thread that delivers the event.
 */
#include "http/record/TProgressReporter.h"

#include <memory>

TProgressReporter::TProgressReporter(std::chrono::milliseconds interval, THandOver handOver,
                                     TExchangeRecord::TNow now)
    : FInterval(interval), FHandOver(std::move(handOver)), FNow(now), FRecord(now) {}

TPostProgress TProgressReporter::Progress(bool withRecord) const {
  TPostProgress progress;
  progress.Received = FRecord.BodyUnderWay();
  progress.Announced = FRecord.BodyAnnounced();
  progress.Elapsed = FRecord.Elapsed();
  if (withRecord) progress.Record = std::make_shared<const TExchangeRecord>(FRecord);
  return progress;
}

// Counts from the last hand-over itself, not on a fixed grid: with an interval of 100 ms, one made
// at 130 ms puts the next at 230 ms or later.
void TProgressReporter::HandOverWhenDue() {
  const auto now = FNow();
  if (now - FLastHandOver < FInterval) return;
  FLastHandOver = now;
  FHandOver(Progress(FRecordChanged));
  // Cleared only once the call has returned: if it throws, the change still goes with a later
  // hand-over.
  FRecordChanged = false;
}

void TProgressReporter::PostBegan() {
  FRecord.PostBegan();
  // The first hand-over comes one interval into the post: a short post
  // has only its outcome to tell.
  FLastHandOver = FNow();
  FRecordChanged = false;
}

void TProgressReporter::RequestWritten(const TConnectionFacts& connection, std::string_view head,
                                       std::string_view body) {
  FRecord.RequestWritten(connection, head, body);
  FRecordChanged = true;
  HandOverWhenDue();
}

void TProgressReporter::ReplyHeadRead(const std::string& statusLine, const std::vector<std::string>& lines) {
  FRecord.ReplyHeadRead(statusLine, lines);
  FRecordChanged = true;
  HandOverWhenDue();
}

void TProgressReporter::BodyProgress(std::uint64_t received, std::optional<std::uint64_t> announced) {
  // Leaves FRecordChanged alone, so the pieces of a body alone cause no copy of the record.
  FRecord.BodyProgress(received, announced);
  HandOverWhenDue();
}

void TProgressReporter::BodyRead(TBodyUse use, std::uint64_t size, std::string_view failureText) {
  FRecord.BodyRead(use, size, failureText);
  FRecordChanged = true;
  HandOverWhenDue();
}

void TProgressReporter::StepTaken(const TExchangeStep& step) {
  FRecord.StepTaken(step);
  FRecordChanged = true;
  HandOverWhenDue();
}

// Hands nothing over: the end is in the copy that Final() makes when called after this.
void TProgressReporter::PostEnded(const TPostEnd& end) { FRecord.PostEnded(end); }

TPostProgress TProgressReporter::Final(TPostOutcomeKind kind, const std::string& message) const {
  TPostProgress progress = Progress(true);
  TPostOutcome outcome;
  outcome.Kind = kind;
  outcome.StatusLine = FRecord.LastStatusLine();
  outcome.BodySize = FRecord.BodyUnderWay();
  outcome.BodyAnnounced = FRecord.BodyAnnounced();
  outcome.Message = message;
  outcome.Elapsed = progress.Elapsed;
  progress.Outcome = std::move(outcome);
  return progress;
}
