#pragma once
// The state an HTTP client keeps from one request to the next during one
// worker run: the cookies servers set and the credentials a URL carried.
//
// The client owns one and calls it through THttpSessionHooks, on its own
// thread only (no lock): TakeCredentials when it merges a URL with a user
// name, StoreCookies after every header block it reads (100, redirect and
// error replies too), CookieValue and AuthorizationValue while it builds each
// request, AcceptUnauthorized on a 401. Nothing here raises a failure.
//
// Parts: TCookieStore (with SetCookieParser, DomainMatch, InternetDate) and
// TBasicAuthorization (with Base64).

#include <ctime>
#include <functional>

#include "http/HttpSessionHooks.h"
#include "http/cookies/TBasicAuthorization.h"
#include "http/cookies/TCookieStore.h"

// Where "now" comes from: the system clock, or a fixed one in tests.
using TSessionClock = std::function<std::time_t()>;
std::time_t SystemClockNow();

class TClientSessionState : public THttpSessionHooks {
public:
  explicit TClientSessionState(TSessionClock clock = SystemClockNow);

  void TakeCredentials(const TUrlOrigin& origin, const std::string& user, const std::string& password) override;
  void StoreCookies(const THeaderFields& header, const std::string& host) override;
  std::string CookieValue(const std::string& host, const std::string& directory) override;
  std::optional<std::string> AuthorizationValue(const TUrlOrigin& origin) override;
  bool AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate, const TUrlOrigin& origin) override;

  const TCookieStore& Cookies() const { return FCookies; }

private:
  TSessionClock FClock;
  TCookieStore FCookies;
  TBasicAuthorization FAuthorization;
};
