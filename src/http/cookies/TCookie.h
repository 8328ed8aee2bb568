#pragma once
// One cookie as the store keeps it.

#include <ctime>
#include <limits>
#include <optional>
#include <string>

// The expiry of a cookie that must go at once: an Expires value that is not
// a date, or a Max-Age of 0. Earlier than any clock reading.
inline constexpr std::time_t LongPast = std::numeric_limits<std::time_t>::min();

struct TCookie {
  std::string Name;
  std::string Value;
  std::string Path;
  // The Domain attribute as the server gave it (a leading "." kept), or the
  // request's host when it gave none.
  std::string Domain;
  // Set when the server gave no Domain: the cookie goes back to that very
  // host only, not to the names below it.
  bool HostOnly = false;
  // None: the cookie lives as long as the store.
  std::optional<std::time_t> Expiry;
  bool Secure = false;

  bool operator==(const TCookie&) const = default;
};
