#include "http/cookies/TCookieStore.h"

#include <algorithm>

#include "http/AsciiText.h"
#include "http/cookies/DomainMatch.h"
#include "http/cookies/SessionTexts.h"
#include "http/cookies/SetCookieParser.h"

namespace {

bool HoldsHeaderBreaker(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

bool IsExpired(const TCookie& cookie, std::time_t now) { return cookie.Expiry && *cookie.Expiry < now; }

bool FitsHost(const TCookie& cookie, std::string_view host) {
  return cookie.HostOnly ? SameAsciiLetters(host, cookie.Domain) : DomainMatches(host, cookie.Domain);
}

// The path is compared letter for letter as a prefix of the directory, so
// "/app" also fits "/apple/"; the older Netscape rule, kept as designed.
bool FitsDirectory(const TCookie& cookie, std::string_view directory) { return directory.starts_with(cookie.Path); }

void StoreEachValueNamed(TCookieStore& store, std::string_view headerName, const THeaderFields& header,
                         const std::string& host, std::time_t now) {
  for (const THeaderField& field : header) {
    if (!SameAsciiLetters(field.Name, headerName)) continue;
    const TCookie cookie = ParseSetCookie(field.Value, host, now);
    if (MaySetCookie(cookie, host)) store.Store(cookie);
  }
}

}  // namespace

bool MaySetCookie(const TCookie& cookie, std::string_view host) {
  if (HoldsHeaderBreaker(cookie.Name) || HoldsHeaderBreaker(cookie.Value)) return false;
  return cookie.HostOnly || DomainMatches(host, cookie.Domain);
}

std::string ChooseCookies(const TCookieGroups& groups, std::string_view host, std::string_view directory,
                          std::time_t now) {
  std::string value;
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    for (const TCookie& cookie : group->Cookies) {
      if (IsExpired(cookie, now) || !FitsHost(cookie, host) || !FitsDirectory(cookie, directory) || cookie.Secure ||
          cookie.Value.empty())
        continue;
      if (!value.empty()) value += SessionTexts::CookieSeparator;
      value += cookie.Name;
      value += '=';
      value += cookie.Value;
    }
  }
  return value;
}

void TCookieStore::Store(const TCookie& cookie) {
  auto group = std::find_if(FGroups.begin(), FGroups.end(),
                            [&](const TCookieGroup& g) { return SameAsciiLetters(g.Domain, cookie.Domain); });
  if (group == FGroups.end()) {
    FGroups.push_back(TCookieGroup{cookie.Domain, {}});
    group = std::prev(FGroups.end());
  }
  auto same = std::find_if(group->Cookies.begin(), group->Cookies.end(),
                           [&](const TCookie& c) { return SameAsciiLetters(c.Name, cookie.Name); });
  if (same != group->Cookies.end()) {
    *same = cookie;
  } else {
    group->Cookies.push_back(cookie);
  }
}

void TCookieStore::StoreFromHeader(const THeaderFields& header, const std::string& host, std::time_t now) {
  StoreEachValueNamed(*this, SessionTexts::SetCookieHeader, header, host, now);
  StoreEachValueNamed(*this, SessionTexts::SetCookie2Header, header, host, now);
}

void TCookieStore::RemoveExpired(std::time_t now) {
  for (TCookieGroup& group : FGroups) {
    std::erase_if(group.Cookies, [&](const TCookie& c) { return IsExpired(c, now); });
  }
}

std::string TCookieStore::CookieValue(std::string_view host, std::string_view directory, std::time_t now) {
  RemoveExpired(now);
  return ChooseCookies(FGroups, host, directory, now);
}
