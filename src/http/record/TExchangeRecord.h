#pragma once
// The record of one post: every request as it went on the wire, every reply
// head as it came (interim ones too), the size of each reply body, why each
// further step was taken, and how the post ended, each with its time since
// the post began. It is the observer that the worker gives its client
// (ExchangeObserver.h), plain C++, filled on the worker's thread; the window
// gets copies and shows them through ExchangeRecordText().
//
// The record is bounded (ExchangeRecordLimits): a server that sends 255
// header lines of 16 KiB on every one of 14 redirects costs no more than a
// small reply. What goes past the bound is counted, not kept. The first
// request is also kept whole and exactly as it went out, Authorization and
// all, for a command line that sends it again: it is the user's own input,
// so it is not bound with what the server sends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/ExchangeObserver.h"

namespace ExchangeRecordLimits {
// Everything the record keeps of one post.
inline constexpr std::size_t MaxKeptBytes = std::size_t{1} << 20;
// Of a form body, this much is shown; the rest only counted.
inline constexpr std::size_t MaxShownFormBody = 4 * 1024;
// Of a reply body that fails the post (a 404 or 500 page), this much is kept.
inline constexpr std::size_t MaxFailureBody = 64 * 1024;
}  // namespace ExchangeRecordLimits

// One reply head as received.
struct TRecordedReply {
  std::chrono::milliseconds At{0};
  std::string StatusLine;
  std::vector<std::string> Lines;
  std::size_t LinesNotKept = 0;  // past the record's bound
};

// One request and what came back for it.
struct TRecordedStep {
  std::chrono::milliseconds SentAt{0};
  TConnectionFacts Connection;
  std::string Head;            // as on the wire
  std::string FormBodyShown;   // the first MaxShownFormBody bytes of the body sent
  std::uint64_t FormBodySize = 0;
  std::vector<TRecordedReply> Replies;  // interim replies first
  // Once the last reply's body is over: what became of it, its size, and
  // what its Content-Length announced.
  std::optional<TBodyUse> BodyUse;
  std::uint64_t BodySize = 0;
  std::optional<std::uint64_t> BodyAnnounced;
  std::chrono::milliseconds BodyEndAt{0};
  std::string FailureBody;  // the first MaxFailureBody bytes of a failing reply's body
  // Why the next step was taken, or what follows from this one.
  std::vector<TExchangeStep> Reasons;
};

struct TRecordedEnd {
  TPostEnd End;
  std::chrono::milliseconds At{0};
  std::uint64_t Received = 0;  // body bytes of every reply of the post
};

// What went past the bound.
struct TNotKept {
  std::uint64_t Requests = 0;
  std::uint64_t Replies = 0;
  std::uint64_t Bytes = 0;
  bool Any() const { return Requests != 0 || Replies != 0 || Bytes != 0; }
};

class TExchangeRecord final : public TExchangeObserver {
public:
  using TClock = std::chrono::steady_clock;
  // Where the time comes from: the steady clock, or a test's own hand.
  using TNow = std::function<TClock::time_point()>;
  explicit TExchangeRecord(TNow now = &TClock::now);

  // A new post: what the record held goes.
  void PostBegan() override;
  void RequestWritten(const TConnectionFacts& connection, std::string_view head, std::string_view body) override;
  void ReplyHeadRead(const std::string& statusLine, const std::vector<std::string>& lines) override;
  void BodyProgress(std::uint64_t received, std::optional<std::uint64_t> announced) override;
  void BodyRead(TBodyUse use, std::uint64_t size, std::string_view failureText) override;
  void StepTaken(const TExchangeStep& step) override;
  void PostEnded(const TPostEnd& end) override;

  const std::vector<TRecordedStep>& Steps() const { return FSteps; }
  const std::optional<TRecordedEnd>& End() const { return FEnd; }
  const TNotKept& NotKept() const { return FNotKept; }
  // Bytes of text kept, at most ExchangeRecordLimits::MaxKeptBytes.
  std::size_t KeptBytes() const { return FKeptBytes; }

  // The first request of the post, exactly as it went out (unmasked, the
  // whole body): empty before one went out.
  const std::string& FirstRequestHead() const { return FFirstRequest->Head; }
  const std::string& FirstRequestBody() const { return FFirstRequest->Body; }

  // Body bytes of every reply so far, the body under way included.
  std::uint64_t Received() const { return FReceivedOver + (FBodyOpen ? FBodyUnderWay : 0); }
  // The body under way (or the last one): bytes so far and what its
  // Content-Length announced.
  std::uint64_t BodyUnderWay() const { return FBodyUnderWay; }
  std::optional<std::uint64_t> BodyAnnounced() const { return FAnnounced; }
  // Since PostBegan(), by the record's clock.
  std::chrono::milliseconds Elapsed() const;
  // The status line of the last reply head that came, empty before one.
  const std::string& LastStatusLine() const { return FLastStatusLine; }

private:
  // Takes `size` bytes from what is left of the bound; false, and nothing
  // taken, when they do not fit.
  bool Keep(std::size_t size);
  TRecordedStep* CurrentStep();

  TNow FNow;
  TClock::time_point FBegan{};
  std::vector<TRecordedStep> FSteps;
  std::optional<TRecordedEnd> FEnd;
  TNotKept FNotKept;
  std::size_t FKeptBytes = 0;
  bool FFull = false;  // once something did not fit, nothing more of the exchange is kept
  bool FStepKept = false;  // the last request written is FSteps.back()
  // Shared by the copies the window gets: a body of megabytes is copied
  // once, not with every hand-over.
  struct TFirstRequest {
    std::string Head;
    std::string Body;
  };
  std::shared_ptr<const TFirstRequest> FFirstRequest;  // never null
  bool FFirstTaken = false;
  std::uint64_t FReceivedOver = 0;  // bodies that are over
  std::uint64_t FBodyUnderWay = 0;
  bool FBodyOpen = false;  // FBodyUnderWay is not yet in FReceivedOver
  std::optional<std::uint64_t> FAnnounced;
  std::string FLastStatusLine;
};
