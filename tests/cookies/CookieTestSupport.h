#pragma once
// Shared by the cookie tests: a fixed "now" and a readable form of a cookie
// for failure messages.

#include <ctime>
#include <ostream>
#include <string>

#include "http/cookies/TCookie.h"

// 2001-09-09 01:46:40 GMT: any fixed moment will do.
inline constexpr std::time_t FixedNow = 1000000000;

inline std::string Describe(const TCookie& c) {
  std::string text = "{'" + c.Name + "'='" + c.Value + "' path='" + c.Path + "' domain='" + c.Domain + "'";
  if (c.HostOnly) text += " host-only";
  if (c.Expiry) text += " expiry=" + (*c.Expiry == LongPast ? std::string("long-past") : std::to_string(*c.Expiry));
  if (c.Secure) text += " secure";
  return text + "}";
}

// gtest prints cookies through this when an EXPECT_EQ on them fails.
inline void PrintTo(const TCookie& c, std::ostream* os) { *os << Describe(c); }
