/*
 * Keeps cookies in groups by domain text and picks those that go with a request. Header values are
 * parsed, checked by MaySetCookie and stored; each cookie gets a growing age number that ties the
 * indexes together. FAges runs parallel to the cookies of each group, FByAge leads from an age to
 * its group, and FByExpiry orders the cookies that have an expiry. Each change to a cookie must
 * keep them all in step. A server deletes a cookie by replacing it with an expired one, which the
 * next RemoveExpired sweeps out.
 */
#include "http/cookies/TCookieStore.h"

#include <algorithm>

#include "http/AsciiText.h"
#include "http/cookies/CookieLimits.h"
#include "http/cookies/DomainMatch.h"
#include "http/cookies/SessionTexts.h"
#include "http/cookies/SetCookieParser.h"

namespace {

// A cookie is still alive in the very second it expires: expiry 100 counts at 100 and is gone at
// 101. RemoveExpired compares the same way.
bool IsExpired(const TCookie& cookie, std::time_t now) { return cookie.Expiry && *cookie.Expiry < now; }

std::string FoldedAscii(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), LowerAscii);
  return folded;
}

std::size_t CookieBytes(const TCookie& cookie) {
  return cookie.Name.size() + cookie.Value.size() + cookie.Path.size() + cookie.Domain.size();
}

bool FitsHost(const TCookie& cookie, std::string_view host) {
  return cookie.HostOnly ? SameAsciiLetters(host, cookie.Domain) : DomainMatches(host, cookie.Domain);
}

// The path is compared letter for letter as a prefix of the directory, so
// "/app" also fits "/apple/"; the older Netscape rule, kept as designed.
bool FitsDirectory(const TCookie& cookie, std::string_view directory) { return directory.starts_with(cookie.Path); }

void AppendChosen(const TCookieGroup& group, std::string_view host, std::string_view directory, std::time_t now,
                  std::string& value) {
  for (const TCookie& cookie : group.Cookies) {
    if (IsExpired(cookie, now) || !FitsHost(cookie, host) || !FitsDirectory(cookie, directory) || cookie.Secure ||
        cookie.Value.empty())
      continue;
    // The value is carried from group to group, so the separator also lands between cookies of
    // different groups.
    if (!value.empty()) value += SessionTexts::CookieSeparator;
    value += cookie.Name;
    value += '=';
    value += cookie.Value;
  }
}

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
  // Name and value are later written into a request header, where a line break would end the line
  // and start another.
  if (HoldsHeaderLineBreak(cookie.Name) || HoldsHeaderLineBreak(cookie.Value)) return false;
  if (CookieBytes(cookie) > CookieLimits::MaxCookieBytes) return false;
  // Host "a.example.com" may set a cookie for "example.com" but not for "b.example.com". A
  // host-only cookie needs no test, as its domain is the host itself.
  return cookie.HostOnly || DomainMatches(host, cookie.Domain);
}

std::string ChooseCookies(const TCookieGroups& groups, std::string_view host, std::string_view directory,
                          std::time_t now) {
  std::string value;
  // Last group first; CandidateGroups sorts its indices downward to give the same order.
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) AppendChosen(*group, host, directory, now, value);
  return value;
}

void TCookieStore::Store(const TCookie& cookie) {
  const std::string key = FoldedAscii(cookie.Domain);
  auto indexed = FGroupOfDomain.find(key);
  if (indexed == FGroupOfDomain.end()) {
    // Must come before the new index is taken from FGroups.size(), because it renumbers the
    // groups.
    if (FGroups.size() >= CookieLimits::MaxGroups) DropEmptyGroups();
    indexed = FGroupOfDomain.emplace(key, FGroups.size()).first;
    FGroups.push_back(TCookieGroup{cookie.Domain, {}});
    FAges.emplace_back();
  }
  const std::size_t group = indexed->second;
  std::vector<TCookie>& cookies = FGroups[group].Cookies;
  // A group holds at most MaxCookiesPerDomain, so this search is short.
  const auto same = std::find_if(cookies.begin(), cookies.end(),
                                 [&](const TCookie& c) { return SameAsciiLetters(c.Name, cookie.Name); });
  if (same != cookies.end()) {
    // A replacement keeps its place and age, so setting a cookie again does not save it from being
    // dropped as the oldest.
    const TAge age = FAges[group][static_cast<std::size_t>(same - cookies.begin())];
    // The entry is found by the old expiry, so it has to go before the cookie is overwritten.
    if (same->Expiry) FByExpiry.erase({*same->Expiry, age});
    *same = cookie;
    if (same->Expiry) FByExpiry.emplace(*same->Expiry, age);
    return;
  }
  // Ages only grow and cookies are appended, so each group's ages stay sorted; RemoveByAge relies
  // on that.
  const TAge age = FNextAge++;
  cookies.push_back(cookie);
  FAges[group].push_back(age);
  FByAge.emplace(age, group);
  if (cookie.Expiry) FByExpiry.emplace(*cookie.Expiry, age);
  EnforceLimits(group);
}

void TCookieStore::EnforceLimits(std::size_t group) {
  if (FGroups[group].Cookies.size() > CookieLimits::MaxCookiesPerDomain) {
    // Expired cookies go first, so that a live one is dropped only if the group is still too full.
    // Store brings no time of its own, hence the latest one seen. Removing one is enough, since
    // Store adds one at a time, and index 0 is the oldest.
    RemoveExpired(FLastNow);
    if (FGroups[group].Cookies.size() > CookieLimits::MaxCookiesPerDomain) Remove(group, 0);
  }
  if (FByAge.size() > CookieLimits::MaxCookies) {
    RemoveExpired(FLastNow);
    if (FByAge.size() > CookieLimits::MaxCookies) RemoveByAge(FByAge.begin()->first);
  }
}

void TCookieStore::DropEmptyGroups() {
  // Groups never outnumber cookies once the empty ones are gone, so at most
  // MaxCookies remain and the next compaction is at least as far away.
  std::size_t kept = 0;
  // Old index to new: with the middle one of three groups empty it becomes 0, 0, 1. The entry of
  // an empty group is never read, as no cookie in FByAge points to it.
  std::vector<std::size_t> renumbered(FGroups.size());
  for (std::size_t group = 0; group < FGroups.size(); ++group) {
    if (FGroups[group].Cookies.empty()) continue;
    renumbered[group] = kept;
    // Without this test a group that stays in place would be moved onto itself, which may lose its
    // contents.
    if (kept != group) {
      FGroups[kept] = std::move(FGroups[group]);
      FAges[kept] = std::move(FAges[group]);
    }
    ++kept;
  }
  FGroups.resize(kept);
  FAges.resize(kept);
  FGroupOfDomain.clear();
  for (std::size_t group = 0; group < kept; ++group) FGroupOfDomain.emplace(FoldedAscii(FGroups[group].Domain), group);
  for (auto& [age, group] : FByAge) group = renumbered[group];
}

void TCookieStore::Remove(std::size_t group, std::size_t index) {
  std::vector<TCookie>& cookies = FGroups[group].Cookies;
  std::vector<TAge>& ages = FAges[group];
  const TAge age = ages[index];
  // Both index entries are erased while the cookie is still there to give its expiry. The group
  // itself stays, even when empty, so other group indices remain valid.
  if (cookies[index].Expiry) FByExpiry.erase({*cookies[index].Expiry, age});
  FByAge.erase(age);
  cookies.erase(cookies.begin() + static_cast<std::ptrdiff_t>(index));
  ages.erase(ages.begin() + static_cast<std::ptrdiff_t>(index));
}

void TCookieStore::RemoveByAge(TAge age) {
  const auto found = FByAge.find(age);
  if (found == FByAge.end()) return;
  const std::size_t group = found->second;
  const std::vector<TAge>& ages = FAges[group];
  const auto at = std::lower_bound(ages.begin(), ages.end(), age);
  Remove(group, static_cast<std::size_t>(at - ages.begin()));
}

void TCookieStore::StoreFromHeader(const THeaderFields& header, const std::string& host, std::time_t now) {
  // Set before storing, because EnforceLimits judges expiry by it; it never moves back, even if
  // the clock does.
  FLastNow = std::max(FLastNow, now);
  StoreEachValueNamed(*this, SessionTexts::SetCookieHeader, header, host, now);
  // Read after all Set-Cookie fields, so for the same name and domain text this kind wins wherever
  // it stands in the header.
  StoreEachValueNamed(*this, SessionTexts::SetCookie2Header, header, host, now);
}

// Each RemoveByAge also erases the first entry of FByExpiry, which is what moves the loop on.
void TCookieStore::RemoveExpired(std::time_t now) {
  FLastNow = std::max(FLastNow, now);
  while (!FByExpiry.empty() && FByExpiry.begin()->first < now) RemoveByAge(FByExpiry.begin()->second);
}

std::vector<std::size_t> TCookieStore::CandidateGroups(std::string_view host) const {
  // A cookie fits a host when its domain, a leading "." ignored, is the host
  // or a suffix of it that starts after a "." (RFC 6265 section 5.1.3). So
  // its domain text is one of these: each such suffix, with or without the
  // ".", and the host itself. FitsHost still makes the final choice.
  std::vector<std::size_t> groups;
  const std::string folded = FoldedAscii(host);
  const auto look = [&](const std::string& key) {
    const auto found = FGroupOfDomain.find(key);
    if (found != FGroupOfDomain.end()) groups.push_back(found->second);
  };
  look(folded);
  look("." + folded);
  // For "a.example.com" the loop looks up "example.com", ".example.com", "com" and ".com", so the
  // work grows with the host's dots, not with the number of groups.
  for (std::size_t dot = folded.find('.'); dot != std::string::npos; dot = folded.find('.', dot + 1)) {
    look(folded.substr(dot + 1));
    look(folded.substr(dot));
  }
  // Sorting also puts equal indices side by side, as std::unique needs. A host that starts with
  // "." finds one group twice, and its cookies would be sent twice.
  std::sort(groups.begin(), groups.end(), std::greater<>());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

std::string TCookieStore::CookieValue(std::string_view host, std::string_view directory, std::time_t now) {
  RemoveExpired(now);
  std::string value;
  for (const std::size_t group : CandidateGroups(host)) AppendChosen(FGroups[group], host, directory, now, value);
  return value;
}
