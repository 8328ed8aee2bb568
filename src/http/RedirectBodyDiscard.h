#pragma once
// Throwing a redirect reply's body away. Nobody wants those bytes, so their
// read is bounded in time (HttpLimits::RedirectBodyDiscardMilliseconds for
// the whole body, however the bytes trickle in) and in size
// (HttpLimits::MaxRedirectBodyBytes). Past either bound, or on any failure
// of the read, the connection is given up; the redirect is followed anyway.

#include "http/DeadlineByteSource.h"
#include "http/ReplyReader.h"

// Reads the body of `header` from `reader`, whose source is `deadline`, into
// `discard` (which drops it, and may count it). True when the body was read
// to its end; a body that runs until the close ends with the connection
// closed all the same, so whether it is fit for the next request is still
// the caller's to ask. False when it must be closed. A raised wake signal
// (EIdPostAborted) goes through.
bool DiscardRedirectBody(TReplyReader& reader, TDeadlineByteSource& deadline, const TReplyHeader& header,
                         TBodySink& discard);
// The same into a sink that drops every byte.
bool DiscardRedirectBody(TReplyReader& reader, TDeadlineByteSource& deadline, const TReplyHeader& header);
