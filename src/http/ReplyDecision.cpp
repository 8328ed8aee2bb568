/*
 * Sorts a reply by status code and Location alone; the redirect test comes first, so a 201 with a
 * Location is followed when redirects are on.
 */
#include "http/ReplyDecision.h"

TReplyDecision DecideOnReply(const TReplyHeader& header, bool followRedirects) {
  const int code = header.StatusCode;
  const auto location = header.Value("Location");
  const bool redirect = (code >= 300 && code <= 399 && code != 304) || (location && !location->empty());
  if (redirect && followRedirects) return TReplyDecision::Redirect;
  // Must precede the 2xx range, which would also match 204.
  if (code == 204) return TReplyDecision::NoContent;
  if (code >= 200 && code <= 299) return TReplyDecision::Success;
  if (code == 401) return TReplyDecision::Unauthorized;
  return TReplyDecision::Failure;
}

bool RedirectSwitchesToGet(int statusCode) { return statusCode == 302 || statusCode == 303; }
