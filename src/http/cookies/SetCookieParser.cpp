#include "http/cookies/SetCookieParser.h"

#include <limits>
#include <optional>
#include <vector>

#include "http/AsciiText.h"
#include "http/cookies/InternetDate.h"
#include "http/cookies/SessionTexts.h"

namespace {

// The attributes that mean something, each its first occurrence; a flag
// (no "=") has an empty value.
struct TCookieAttributes {
  std::optional<std::string_view> Path;
  std::optional<std::string_view> Domain;
  std::optional<std::string_view> Expires;
  std::optional<std::string_view> MaxAge;
  bool Secure = false;

  void Take(std::string_view name, std::string_view value) {
    using namespace SessionTexts;
    const auto takeFirst = [&](std::optional<std::string_view>& slot) {
      if (!slot) slot = value;
    };
    if (SameAsciiLetters(name, PathAttribute)) takeFirst(Path);
    else if (SameAsciiLetters(name, DomainAttribute)) takeFirst(Domain);
    else if (SameAsciiLetters(name, ExpiresAttribute)) takeFirst(Expires);
    else if (SameAsciiLetters(name, MaxAgeAttribute)) takeFirst(MaxAge);
    // RFC 6265 section 5.2.5: the value of Secure, if any, is ignored; a
    // "Secure=1" must not turn a secure cookie into one sent in the clear.
    else if (SameAsciiLetters(name, SecureAttribute)) Secure = true;
  }
};

std::vector<std::string_view> SplitParts(std::string_view value) {
  // Without a ";" the value is the one part, untrimmed.
  if (value.find(';') == std::string_view::npos) return {value};
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = value.find(';', start);
    parts.push_back(TrimControlsAndBlanks(value.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Name before the first "=", value after it; without "=" the whole part is
// the name and the value is empty.
std::pair<std::string_view, std::string_view> SplitAtEquals(std::string_view part) {
  const std::size_t equals = part.find('=');
  if (equals == std::string_view::npos) return {part, {}};
  return {part.substr(0, equals), part.substr(equals + 1)};
}

std::string PathOf(std::optional<std::string_view> attribute) {
  if (!attribute || attribute->empty()) return std::string(SessionTexts::DefaultCookiePath);
  std::string_view path = *attribute;
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  if (!path.empty() && path.back() == '"') path.remove_suffix(1);
  return std::string(path);
}

// Max-Age counts only as a whole number of digits; anything else (a sign,
// blanks, letters) leaves the cookie without expiry.
std::optional<std::time_t> MaxAgeSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::time_t seconds = 0;
  constexpr std::time_t largest = std::numeric_limits<std::time_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // A huge Max-Age means "for ever"; saturate instead of overflowing.
    seconds = seconds > (largest - digit) / 10 ? largest : seconds * 10 + digit;
  }
  return seconds;
}

std::optional<std::time_t> ExpiryOf(const TCookieAttributes& attributes, std::time_t now) {
  if (attributes.Expires) return ParseInternetDate(*attributes.Expires).value_or(LongPast);
  if (!attributes.MaxAge) return std::nullopt;
  const auto seconds = MaxAgeSeconds(*attributes.MaxAge);
  if (!seconds) return std::nullopt;
  // RFC 6265 section 5.2.2: Max-Age=0 deletes at once. With a clock of whole
  // seconds "now + 0" would still be alive on a request in the same second.
  if (*seconds == 0) return LongPast;
  constexpr std::time_t latest = std::numeric_limits<std::time_t>::max();
  return now > 0 && *seconds > latest - now ? latest : now + *seconds;
}

}  // namespace

TCookie ParseSetCookie(std::string_view value, std::string_view host, std::time_t now) {
  const std::vector<std::string_view> parts = SplitParts(value);
  TCookie cookie;
  const std::size_t equals = parts.front().find('=');
  if (equals != std::string_view::npos) {
    cookie.Name = parts.front().substr(0, equals);
    cookie.Value = parts.front().substr(equals + 1);
  }

  TCookieAttributes attributes;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto [name, attributeValue] = SplitAtEquals(parts[i]);
    attributes.Take(name, attributeValue);
  }

  cookie.Path = PathOf(attributes.Path);
  if (attributes.Domain && !attributes.Domain->empty()) {
    cookie.Domain = *attributes.Domain;
  } else {
    cookie.Domain = host;
    cookie.HostOnly = true;
  }
  cookie.Expiry = ExpiryOf(attributes, now);
  cookie.Secure = attributes.Secure;
  return cookie;
}
