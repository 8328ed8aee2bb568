#include "http/record/TExchangeRecord.h"

#include <algorithm>
#include <numeric>

namespace {

// What a kept step or reason costs besides its texts: its times, sizes and
// the connection's facts, so that a flood of empty replies is bound too.
constexpr std::size_t EntryCost = 64;

std::size_t LinesSize(const std::vector<std::string>& lines) {
  return std::accumulate(lines.begin(), lines.end(), std::size_t{0},
                         [](std::size_t sum, const std::string& line) { return sum + line.size(); });
}

}  // namespace

TExchangeRecord::TExchangeRecord(TNow now)
    : FNow(std::move(now)), FBegan(FNow()), FFirstRequest(std::make_shared<const TFirstRequest>()) {}

std::chrono::milliseconds TExchangeRecord::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(FNow() - FBegan);
}

bool TExchangeRecord::Keep(std::size_t size) {
  if (FFull || size > ExchangeRecordLimits::MaxKeptBytes - FKeptBytes) {
    FFull = true;
    return false;
  }
  FKeptBytes += size;
  return true;
}

TRecordedStep* TExchangeRecord::CurrentStep() { return FStepKept && !FSteps.empty() ? &FSteps.back() : nullptr; }

void TExchangeRecord::PostBegan() {
  FBegan = FNow();
  FSteps.clear();
  FEnd.reset();
  FNotKept = {};
  FKeptBytes = 0;
  FFull = false;
  FStepKept = false;
  FFirstRequest = std::make_shared<const TFirstRequest>();
  FFirstTaken = false;
  FReceivedOver = 0;
  FBodyUnderWay = 0;
  FBodyOpen = false;
  FAnnounced.reset();
  FLastStatusLine.clear();
}

void TExchangeRecord::RequestWritten(const TConnectionFacts& connection, std::string_view head,
                                     std::string_view body) {
  if (!FFirstTaken) {
    FFirstRequest = std::make_shared<const TFirstRequest>(TFirstRequest{std::string(head), std::string(body)});
    FFirstTaken = true;
  }
  const std::size_t shown = std::min(body.size(), ExchangeRecordLimits::MaxShownFormBody);
  FStepKept = Keep(EntryCost + connection.PeerAddress.size() + head.size() + shown);
  if (!FStepKept) {
    ++FNotKept.Requests;
    FNotKept.Bytes += head.size() + body.size();
    return;
  }
  TRecordedStep step;
  step.SentAt = Elapsed();
  step.Connection = connection;
  step.Head.assign(head);
  step.FormBodyShown.assign(body.substr(0, shown));
  step.FormBodySize = body.size();
  FSteps.push_back(std::move(step));
}

void TExchangeRecord::ReplyHeadRead(const std::string& statusLine, const std::vector<std::string>& lines) {
  FLastStatusLine = statusLine;
  FBodyUnderWay = 0;
  FBodyOpen = false;
  FAnnounced.reset();
  TRecordedStep* step = CurrentStep();
  if (!step || !Keep(EntryCost + statusLine.size())) {
    ++FNotKept.Replies;
    FNotKept.Bytes += statusLine.size() + LinesSize(lines);
    return;
  }
  TRecordedReply reply;
  reply.At = Elapsed();
  reply.StatusLine = statusLine;
  for (const std::string& line : lines) {
    if (Keep(line.size())) {
      reply.Lines.push_back(line);
    } else {
      ++reply.LinesNotKept;
      FNotKept.Bytes += line.size();
    }
  }
  step->Replies.push_back(std::move(reply));
}

void TExchangeRecord::BodyProgress(std::uint64_t received, std::optional<std::uint64_t> announced) {
  FBodyUnderWay = received;
  FBodyOpen = true;
  FAnnounced = announced;
}

void TExchangeRecord::BodyRead(TBodyUse use, std::uint64_t size, std::string_view failureText) {
  FBodyUnderWay = size;
  FBodyOpen = false;
  FReceivedOver += size;
  TRecordedStep* step = CurrentStep();
  if (!step) return;
  step->BodyUse = use;
  step->BodySize = size;
  step->BodyAnnounced = FAnnounced;
  step->BodyEndAt = Elapsed();
  if (use != TBodyUse::FailureText) return;
  const std::string_view kept = failureText.substr(0, ExchangeRecordLimits::MaxFailureBody);
  if (Keep(kept.size())) {
    step->FailureBody.assign(kept);
  } else {
    FNotKept.Bytes += kept.size();
  }
}

void TExchangeRecord::StepTaken(const TExchangeStep& step) {
  TRecordedStep* current = CurrentStep();
  if (!current || !Keep(EntryCost + step.Location.size())) {
    FNotKept.Bytes += step.Location.size();
    return;
  }
  current->Reasons.push_back(step);
}

void TExchangeRecord::PostEnded(const TPostEnd& end) {
  FEnd = TRecordedEnd{end, Elapsed(), Received()};
  FBodyOpen = false;
}
