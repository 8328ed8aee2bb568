#pragma once
// What the client does with a reply once its header has been read.

#include "http/ReplyReader.h"

enum class TReplyDecision {
  Redirect,      // 300 to 399 but 304, or any non-empty Location
  Success,       // 200 to 299 but 204: the body is the reply
  NoContent,     // 204: the post ends without reading a body
  Unauthorized,  // 401: the session decides
  Failure,       // everything else fails with the status line
};

// `followRedirects` false turns redirect replies into ordinary replies, so a
// 3xx fails and a 2xx with a Location succeeds.
TReplyDecision DecideOnReply(const TReplyHeader& header, bool followRedirects);

// 302 and 303 switch the next request to GET without a body.
bool RedirectSwitchesToGet(int statusCode);
