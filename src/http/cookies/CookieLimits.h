#pragma once
// How much the cookie store keeps: the minimums of RFC 6265 section 6.1,
// taken as maximums. Without them a server could set any number of cookies
// of any size, and every later request of the run would carry them all.

#include <cstddef>

namespace CookieLimits {

// Name, value, path and domain together; a larger cookie is ignored.
inline constexpr std::size_t MaxCookieBytes = 4096;
// In one group (one domain text); past it the group's oldest goes.
inline constexpr std::size_t MaxCookiesPerDomain = 50;
// In the whole store; past it the store's oldest goes.
inline constexpr std::size_t MaxCookies = 3000;
// Groups left empty stay in the store, keeping their place in the order; past
// this many groups the empty ones are let go, or a server that sets cookies
// for ever new domain names would grow the store by one group each time.
inline constexpr std::size_t MaxGroups = 2 * MaxCookies;

}  // namespace CookieLimits
