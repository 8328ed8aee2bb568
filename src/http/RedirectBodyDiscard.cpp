#include "http/RedirectBodyDiscard.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "http/HttpErrors.h"
#include "http/HttpLimits.h"

namespace {

// Never leaves the discard: it only ends the read.
class ERedirectBodyTooLarge : public Exception {
public:
  ERedirectBodyTooLarge() : Exception("Redirect body too large.") {}
};

// Bytes thrown away land in one small scratch piece, reused.
constexpr std::size_t DiscardPiece = 64 * 1024;

// Counts what it drops and stops the read one byte past the limit: it never
// asks for more room than that byte, so no more than the limit and one byte
// is read, whatever the framing announces.
class TBoundedDiscardSink : public TBodySink {
public:
  explicit TBoundedDiscardSink(std::size_t limit) : FLimit(limit), FScratch(DiscardPiece) {}
  std::size_t Fit(std::size_t wanted) const override {
    return std::min({wanted, FLimit - FTaken + 1, DiscardPiece});
  }
  char* Room(std::size_t count) override {
    if (FScratch.size() < count) FScratch.resize(count);
    return FScratch.data();
  }
  void Took(std::size_t count) override {
    FTaken += count;
    if (FTaken > FLimit) throw ERedirectBodyTooLarge();
  }

private:
  std::size_t FLimit;
  std::size_t FTaken = 0;
  std::vector<char> FScratch;
};

}  // namespace

bool DiscardRedirectBody(TReplyReader& reader, TDeadlineByteSource& deadline, const TReplyHeader& header) {
  if (reader.SawClose()) return false;
  deadline.SetDeadline(deadline.Now() + std::chrono::milliseconds(HttpLimits::RedirectBodyDiscardMilliseconds));
  bool complete = false;
  try {
    TBoundedDiscardSink discard(HttpLimits::MaxRedirectBodyBytes);
    reader.ReadBody(header, discard);
    complete = true;
  } catch (const EIdPostAborted&) {
    deadline.SetDeadline(std::nullopt);
    throw;
  } catch (const Exception&) {
    // A body sent badly, too slowly or too long costs only the connection.
  }
  deadline.SetDeadline(std::nullopt);
  return complete;
}
