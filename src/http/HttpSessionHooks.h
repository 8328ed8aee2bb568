#pragma once
// The four points at which the state a client keeps between requests (cookies
// and credentials) plugs into the form post. The exchange calls these on the
// client's own thread only.

#include <optional>
#include <string>
#include <vector>

#include "http/HeaderField.h"
#include "http/UrlOrigin.h"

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
