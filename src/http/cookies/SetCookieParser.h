#pragma once
// Reading one Set-Cookie (or Set-Cookie2) header value into a cookie.
//
// The value is cut at every ";" into parts (each trimmed of codes 0 to 32);
// the first part is name=value, the others are attributes, of which Path,
// Domain, Expires, Max-Age and Secure mean something, the first occurrence of
// a name counting. Nothing is rejected here: a value that makes no sense
// gives a cookie with empty fields, and whether the cookie may be stored at
// all is the store's decision.

#include <ctime>
#include <string_view>

#include "http/cookies/TCookie.h"

// `host` is the host of the request the reply answers (the domain of a
// cookie without Domain); `now` is the moment Max-Age counts from. Pure.
TCookie ParseSetCookie(std::string_view value, std::string_view host, std::time_t now);
