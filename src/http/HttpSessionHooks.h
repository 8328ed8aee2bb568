#pragma once
// The four points at which the state a client keeps between requests (cookies
// and credentials) plugs into the form post. The client calls these on its
// own thread only.

#include <cctype>
#include <optional>
#include <string>
#include <vector>

// Scheme, host and port of a URL: where credentials and the Authorization
// value belong. Scheme and host compare with letter case ignored, the port
// text exactly.
struct TUrlOrigin {
  std::string Scheme;
  std::string Host;
  std::string Port;
};
inline bool SameOrigin(const TUrlOrigin& a, const TUrlOrigin& b) {
  const auto sameLetters = [](const std::string& x, const std::string& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i])))
        return false;
    }
    return true;
  };
  return sameLetters(a.Scheme, b.Scheme) && sameLetters(a.Host, b.Host) && a.Port == b.Port;
}

// One header line of a reply: the name as received, the value trimmed and
// with its continuation lines joined.
struct THeaderField {
  std::string Name;
  std::string Value;
};
using THeaderFields = std::vector<THeaderField>;

class THttpSessionHooks {
public:
  virtual ~THttpSessionHooks() = default;

  // A URL whose user information has a non-empty user name was merged.
  virtual void TakeCredentials(const TUrlOrigin& origin, const std::string& user,
                               const std::string& password) = 0;
  // After every header block read (100, redirect and error replies too);
  // `host` is the host of the request the reply answers.
  virtual void StoreCookies(const THeaderFields& header, const std::string& host) = 0;
  // While each request is built: the Cookie value for the merged URL's host
  // and directory; empty sends no Cookie line.
  virtual std::string CookieValue(const std::string& host, const std::string& directory) = 0;
  // While each request is built: the Authorization value for the request's
  // origin, if one exists.
  virtual std::optional<std::string> AuthorizationValue(const TUrlOrigin& origin) = 0;
  // On a 401 reply: true accepts it like a success (its body becomes the
  // reply), false fails the post like any other error reply.
  virtual bool AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate,
                                  const TUrlOrigin& origin) = 0;
};
