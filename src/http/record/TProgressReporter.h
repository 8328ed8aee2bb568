#pragma once
// The observer the worker gives its client: it keeps the post's record and,
// at most once per interval by its clock, hands over the progress so far
// with a copy of the record when that has changed. So a 1 GiB body, which
// comes in tens of thousands of pieces, costs the receiving thread one look
// at the clock per piece and the interface thread ten calls a second. When
// the post is over, Final() gives the last progress with the outcome.

#include <chrono>
#include <functional>
#include <string>

#include "http/ExchangeObserver.h"
#include "http/record/TExchangeRecord.h"
#include "http/record/TPostProgress.h"

class TProgressReporter final : public TExchangeObserver {
public:
  using THandOver = std::function<void(const TPostProgress&)>;
  TProgressReporter(std::chrono::milliseconds interval, THandOver handOver,
                    TExchangeRecord::TNow now = &TExchangeRecord::TClock::now);

  void PostBegan() override;
  void RequestWritten(const TConnectionFacts& connection, std::string_view head, std::string_view body) override;
  void ReplyHeadRead(const std::string& statusLine, const std::vector<std::string>& lines) override;
  void BodyProgress(std::uint64_t received, std::optional<std::uint64_t> announced) override;
  void BodyRead(TBodyUse use, std::uint64_t size, std::string_view failureText) override;
  void StepTaken(const TExchangeStep& step) override;
  void PostEnded(const TPostEnd& end) override;

  // The last progress of the post that ended, with the whole record and the
  // outcome: `kind`, and `message` for a failure.
  TPostProgress Final(TPostOutcomeKind kind, const std::string& message) const;
  const TExchangeRecord& Record() const { return FRecord; }

private:
  TPostProgress Progress(bool withRecord) const;
  // Hands over if the interval has passed since the last hand-over.
  void HandOverWhenDue();

  std::chrono::milliseconds FInterval;
  THandOver FHandOver;
  TExchangeRecord::TNow FNow;
  TExchangeRecord FRecord;
  TExchangeRecord::TClock::time_point FLastHandOver{};
  bool FRecordChanged = false;  // since the last hand-over
};
