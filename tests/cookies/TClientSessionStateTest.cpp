/*
 * Runs the session state through the THttpSessionHooks interface, storing cookies and credentials
 * from one reply and asking what the next request should carry. The fixture supplies a clock that
 * tests move by hand, while the last test uses the default one.
 */
#include "http/cookies/TClientSessionState.h"

#include <gtest/gtest.h>

#include <memory>

#include "CookieTestSupport.h"

namespace {

// The state as the HTTP client sees it: through the hooks, with a clock the
// test moves.
class ClientSessionState : public ::testing::Test {
protected:
  // The lambda reads FNow at each call, so moving FNow moves the session's time. Members are built
  // in the order of their declaration: FNow before the state that reads it, and FState before the
  // reference into it.
  ClientSessionState() : FState(std::make_unique<TClientSessionState>([this] { return FNow; })), FHooks(*FState) {}

  std::time_t FNow = FixedNow;
  std::unique_ptr<TClientSessionState> FState;
  THttpSessionHooks& FHooks;
};

TEST_F(ClientSessionState, CookiesOfARedirectReplyGoWithTheRedirectedRequest) {
  FHooks.StoreCookies({{"Location", "/next/page"}, {"Set-Cookie", "sid=7; path=/next"}}, "srv");
  EXPECT_EQ(FHooks.CookieValue("srv", "/next/"), "sid=7");
  EXPECT_EQ(FHooks.CookieValue("srv", "/"), "");
}

TEST_F(ClientSessionState, ReadsItsClockForMaxAgeAndExpiry) {
  FHooks.StoreCookies({{"Set-Cookie", "m=1; max-age=30"}}, "srv");
  FNow += 30;
  EXPECT_EQ(FHooks.CookieValue("srv", "/"), "m=1");
  FNow += 1;
  EXPECT_EQ(FHooks.CookieValue("srv", "/"), "");
  // Asking for the value did the removal. The group itself stays, so at(0) still finds it.
  EXPECT_TRUE(FState->Cookies().Groups().at(0).Cookies.empty()) << "an expired cookie is removed, not just skipped";
}

TEST_F(ClientSessionState, ALoginCarriesOverToTheNextRequestOfTheSameOrigin) {
  const TUrlOrigin srv{"http", "srv", "80"};
  FHooks.TakeCredentials(srv, "Aladdin", "open sesame");
  EXPECT_EQ(FHooks.AuthorizationValue(srv), std::nullopt);
  EXPECT_FALSE(FHooks.AcceptUnauthorized({"Basic realm=x"}, TUrlOrigin{"http", "other", "80"}));
  EXPECT_TRUE(FHooks.AcceptUnauthorized({"Basic realm=x"}, srv));
  EXPECT_EQ(FHooks.AuthorizationValue(srv), std::optional<std::string>("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
  EXPECT_EQ(FHooks.AuthorizationValue(TUrlOrigin{"http", "other", "80"}), std::nullopt);
}

TEST(ClientSessionStateSystemClock, TellsTheFutureFromThePast) {
  TClientSessionState state;
  state.StoreCookies({{"Set-Cookie", "old=1; expires=Sun, 06 Nov 1994 08:49:37 GMT"},
                      {"Set-Cookie", "hour=2; max-age=3600"}},
                     "srv");
  EXPECT_EQ(state.CookieValue("srv", "/"), "hour=2");
}

}  // namespace
