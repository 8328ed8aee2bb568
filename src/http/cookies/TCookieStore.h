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

#include <ctime>
#include <string>
#include <string_view>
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
// which would break or cut the request's header when sent back.
bool MaySetCookie(const TCookie& cookie, std::string_view host);

// The Cookie value for a request to `host` whose directory (ending in "/",
// without the document) is `directory`; empty when no cookie fits. Skips
// the cookies expired at `now`, and secure ones (there is no secure
// transport) and empty values. Pure.
std::string ChooseCookies(const TCookieGroups& groups, std::string_view host, std::string_view directory,
                          std::time_t now);

class TCookieStore {
public:
  // Into the group of its domain, replacing a cookie of the same name.
  void Store(const TCookie& cookie);
  // Every Set-Cookie value of the block, then every Set-Cookie2 value, each
  // stored unless MaySetCookie refuses it.
  void StoreFromHeader(const THeaderFields& header, const std::string& host, std::time_t now);
  // Drops every cookie whose expiry is earlier than `now`. Groups stay, and
  // with them their place in the order.
  void RemoveExpired(std::time_t now);
  // RemoveExpired, then ChooseCookies.
  std::string CookieValue(std::string_view host, std::string_view directory, std::time_t now);

  const TCookieGroups& Groups() const { return FGroups; }

private:
  TCookieGroups FGroups;
};
