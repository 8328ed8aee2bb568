#pragma once
// The fixed texts of the cookie and credential state, in one place.

#include <string_view>

namespace SessionTexts {

// Reply header names that set cookies (RFC 6265 and the older RFC 2965);
// both kinds are read alike.
inline constexpr std::string_view SetCookieHeader = "Set-Cookie";
inline constexpr std::string_view SetCookie2Header = "Set-Cookie2";

// Cookie attribute names, matched with letter case ignored.
inline constexpr std::string_view PathAttribute = "Path";
inline constexpr std::string_view DomainAttribute = "Domain";
inline constexpr std::string_view ExpiresAttribute = "Expires";
inline constexpr std::string_view MaxAgeAttribute = "Max-Age";
inline constexpr std::string_view SecureAttribute = "Secure";

// The path a cookie gets when the server names none.
inline constexpr std::string_view DefaultCookiePath = "/";
// Between two name=value pairs of the Cookie request value.
inline constexpr std::string_view CookieSeparator = "; ";

// HTTP Basic authentication (RFC 7617): the challenge's scheme word and the
// start of the Authorization value.
inline constexpr std::string_view BasicScheme = "Basic";
inline constexpr std::string_view BasicAuthorizationPrefix = "Basic ";

}  // namespace SessionTexts
