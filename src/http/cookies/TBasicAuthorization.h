#pragma once
// The user name and password a URL carried, and the HTTP Basic
// Authorization value (RFC 7617) made from them once a server asked.
//
// The credentials are never sent on their own: only after a 401 reply from
// their own origin (scheme, host and port) is the Authorization value made,
// and it is handed out for that origin only, so neither travels to another
// host, port or scheme, also not after a redirect. Both live in memory only
// and are never printed.

#include <optional>
#include <string>
#include <vector>

#include "http/HttpSessionHooks.h"

class TBasicAuthorization {
public:
  // Replaces the credentials and their origin; an empty user name gives no
  // credentials and leaves the old ones.
  void TakeCredentials(const TUrlOrigin& origin, const std::string& user, const std::string& password);
  // The Authorization value when one was made for this origin.
  std::optional<std::string> AuthorizationValue(const TUrlOrigin& origin) const;
  // Accepts a 401 from `origin` when it asks for Basic (or a value for the
  // origin exists already) and the credentials of that origin have a
  // password that is not blank; accepting (re)makes the value.
  bool AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate, const TUrlOrigin& origin);

private:
  struct TCredentials {
    TUrlOrigin Origin;
    std::string User;
    std::string Password;
  };
  struct TAuthorization {
    TUrlOrigin Origin;
    std::string Value;
  };
  std::optional<TCredentials> FCredentials;
  std::optional<TAuthorization> FAuthorization;
};
