/*
 * Joins the cookie store and the Basic credentials behind the client's hooks. Cookie calls add the
 * current time from the clock; credential calls are passed on as they are.
 */
#include "http/cookies/TClientSessionState.h"

#include <utility>

std::time_t SystemClockNow() { return std::time(nullptr); }

// The clock must hold a callable; an empty std::function throws when the first cookie call uses
// it.
TClientSessionState::TClientSessionState(TSessionClock clock) : FClock(std::move(clock)) {}

void TClientSessionState::TakeCredentials(const TUrlOrigin& origin, const std::string& user,
                                          const std::string& password) {
  FAuthorization.TakeCredentials(origin, user, password);
}

void TClientSessionState::StoreCookies(const THeaderFields& header, const std::string& host) {
  // Read once per header block, so its cookies all count Max-Age from one moment.
  FCookies.StoreFromHeader(header, host, FClock());
}

std::string TClientSessionState::CookieValue(const std::string& host, const std::string& directory) {
  return FCookies.CookieValue(host, directory, FClock());
}

std::optional<std::string> TClientSessionState::AuthorizationValue(const TUrlOrigin& origin) {
  return FAuthorization.AuthorizationValue(origin);
}

bool TClientSessionState::AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate,
                                             const TUrlOrigin& origin) {
  return FAuthorization.AcceptUnauthorized(wwwAuthenticate, origin);
}
