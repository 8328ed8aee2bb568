/*
 * Runs one search request as a replaceable job: the main range first, then the wrap's range, and
 * queues what it found, even if that is nothing, for the interface thread.
 */
#include "find/TMatchSearcher.h"

#include "platform/Delivery.h"

TMatchSearcher::TMatchSearcher(TOnFound onFound) : FOnFound(std::move(onFound)) {}

TMatchSearcher::~TMatchSearcher() {
  FJobs.Quit();
  RemoveQueuedCalls(this);
}

std::uint64_t TMatchSearcher::Start(TRequest request) {
  return FJobs.Start([this, request = std::move(request)](std::uint64_t number, const std::function<bool()>& replaced) {
    const auto search = [&](std::size_t from, std::size_t to) {
      return request.Forward ? FindFirstMatch(request.Data.get(), request.Size, *request.Needle, from, to, replaced)
                             : FindLastMatch(request.Data.get(), request.Size, *request.Needle, from, to, replaced);
    };
    TFound found{search(request.From, request.To), false};
    // A search told to stop also finds nothing, so the poll is asked again before an empty result
    // is taken as a reason to wrap.
    if (!found.Match && !replaced() && request.WrapFrom < request.WrapTo) {
      found.Match = search(request.WrapFrom, request.WrapTo);
      found.Wrapped = found.Match.has_value();
    }
    if (!replaced()) QueueOnInterfaceThread([onFound = FOnFound, number, found] { onFound(number, found); }, this);
  });
}
