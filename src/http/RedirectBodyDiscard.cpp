#include "http/RedirectBodyDiscard.h"

#include <chrono>

#include "http/HttpErrors.h"
#include "http/HttpLimits.h"

bool DiscardRedirectBody(TReplyReader& reader, TDeadlineByteSource& deadline, const TReplyHeader& header) {
  TDiscardSink discard;
  return DiscardRedirectBody(reader, deadline, header, discard);
}

bool DiscardRedirectBody(TReplyReader& reader, TDeadlineByteSource& deadline, const TReplyHeader& header,
                         TBodySink& discard) {
  if (reader.SawClose()) return false;
  deadline.SetDeadline(deadline.Now() + std::chrono::milliseconds(HttpLimits::RedirectBodyDiscardMilliseconds));
  bool complete = false;
  try {
    reader.ReadBody(header, discard, HttpLimits::MaxRedirectBodyBytes);
    complete = true;
  } catch (const EIdPostAborted&) {
    deadline.SetDeadline(std::nullopt);
    throw;
  } catch (const Exception&) {
    // A body sent badly, too slowly or too long (one byte past the limit
    // ends the read) costs only the connection.
  }
  deadline.SetDeadline(std::nullopt);
  return complete;
}
