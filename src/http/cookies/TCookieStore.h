#pragma once
// The cookies a client keeps for the life of its worker run; nothing goes to
// disk.
//
// In: the header blocks of replies (every Set-Cookie, then every Set-Cookie2
// value) with the host of the request each answers. Out: the Cookie value of
// the next request for a host and directory.
//
// Cookies are held in groups, one per domain text (letter case ignored), in
// the order the groups were first created; a group keeps its cookies in the
// order they were first stored, and a cookie of a name already there (case
// ignored) takes the old one's place. The Cookie value lists the groups in
// the reverse of that order, so cookies of the most recently created domain
// come first.
//
// Bounded (CookieLimits.h, RFC 6265 section 6.1): a cookie over 4096 bytes
// is ignored; past 50 cookies in a group or 3000 in the store, the oldest go
// first (oldest by first storing: a replaced cookie keeps its age, as it
// keeps its place). Expired cookies go before any live one is evicted.
// Empty groups keep their place, unless there are more than 6000 groups:
// then the empty ones go. Storing and choosing look only at the groups of
// the host's own domain names, through an index, never at the whole store.

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/HttpSessionHooks.h"
#include "http/cookies/TCookie.h"

struct TCookieGroup {
  std::string Domain;
  std::vector<TCookie> Cookies;
};
using TCookieGroups = std::vector<TCookieGroup>;

// True when a reply to `host` may set this cookie (RFC 6265 section 5.3
// step 6): one without Domain always, one with a Domain only when the host
// domain-matches it. Also false for a name or value holding a CR, LF or NUL,
// which would break or cut the request's header when sent back, and for a
// cookie larger than CookieLimits::MaxCookieBytes.
bool MaySetCookie(const TCookie& cookie, std::string_view host);

// The Cookie value for a request to `host` whose directory (ending in "/",
// without the document) is `directory`; empty when no cookie fits. Skips
// the cookies expired at `now`, and secure ones (there is no secure
// transport) and empty values. Pure.
std::string ChooseCookies(const TCookieGroups& groups, std::string_view host, std::string_view directory,
                          std::time_t now);

class TCookieStore {
public:
  // Into the group of its domain, replacing a cookie of the same name; then
  // the limits are applied.
  void Store(const TCookie& cookie);
  // Every Set-Cookie value of the block, then every Set-Cookie2 value, each
  // stored unless MaySetCookie refuses it.
  void StoreFromHeader(const THeaderFields& header, const std::string& host, std::time_t now);
  // Drops every cookie whose expiry is earlier than `now`. Groups stay, and
  // with them their place in the order.
  void RemoveExpired(std::time_t now);
  // RemoveExpired, then the choice of ChooseCookies over the groups that can
  // fit `host`.
  std::string CookieValue(std::string_view host, std::string_view directory, std::time_t now);

  const TCookieGroups& Groups() const { return FGroups; }
  std::size_t CookieCount() const { return FByAge.size(); }

private:
  // The number of a cookie's first storing: smaller is older.
  using TAge = std::uint64_t;
  void Remove(std::size_t group, std::size_t index);
  void RemoveByAge(TAge age);
  void EnforceLimits(std::size_t group);
  // Lets the empty groups go and renumbers the rest, order kept.
  void DropEmptyGroups();
  // The groups that may hold cookies for `host`, newest group first.
  std::vector<std::size_t> CandidateGroups(std::string_view host) const;

  TCookieGroups FGroups;
  // Parallel to FGroups[g].Cookies: the age of each cookie, ascending, since
  // a group keeps the order of first storing.
  std::vector<std::vector<TAge>> FAges;
  // Group by domain text with A-Z folded.
  std::unordered_map<std::string, std::size_t> FGroupOfDomain;
  // Every cookie by age (oldest first), to its group.
  std::map<TAge, std::size_t> FByAge;
  // The cookies that have an expiry, soonest first.
  std::set<std::pair<std::time_t, TAge>> FByExpiry;
  TAge FNextAge = 0;
  std::time_t FLastNow = LongPast;  // the latest clock seen, for eviction
};
