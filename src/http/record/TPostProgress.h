#pragma once
// What the worker tells the window about a post while it runs and once it is
// over: the size received so far (and what it will be, when the reply said),
// the time since it began, a copy of its record, and at the end its outcome.
// Plain C++; handed over on the interface thread (SampleThread.h).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/record/TExchangeRecord.h"

namespace PostTexts {
// A Post that sends nothing because it has no parameter line with a name.
inline constexpr std::string_view NothingSent = "Nothing sent: no row has a name";
}  // namespace PostTexts

enum class TPostOutcomeKind {
  Replied,      // ended normally; the reply (maybe without a body) was handed over
  Failed,       // a failure; its box is shown as ever
  Stopped,      // stopped by the user: nothing shown, the panes keep the last reply
  NothingSent,  // no row had a name and no post was under way: nothing went out
};

struct TPostOutcome {
  TPostOutcomeKind Kind = TPostOutcomeKind::Replied;
  // The final reply's status line as received, when a reply came (also the
  // one that failed the post); empty otherwise.
  std::string StatusLine;
  // The final reply's body, and what its Content-Length announced: a body
  // that ended before it was cut short.
  std::uint64_t BodySize = 0;
  std::optional<std::uint64_t> BodyAnnounced;
  // The failure's message (Failed), or PostTexts::NothingSent.
  std::string Message;
  std::chrono::milliseconds Elapsed{0};

  bool CutShort() const { return BodyAnnounced && BodySize < *BodyAnnounced; }
};

struct TPostProgress {
  // Bytes of the body under way (the last reply's) so far, and what its
  // Content-Length announced, when it did.
  std::uint64_t Received = 0;
  std::optional<std::uint64_t> Announced;
  std::chrono::milliseconds Elapsed{0};
  // The record so far; null when it has not changed since the last call.
  std::shared_ptr<const TExchangeRecord> Record;
  // Set in the last call of a post, and only there.
  std::optional<TPostOutcome> Outcome;
};
