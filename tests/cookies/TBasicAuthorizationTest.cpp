/*
 * Checks when a 401 can be answered with Basic credentials and which origins then get the value.
 * The calls build on each other: TakeCredentials ties a user and password to an origin,
 * AcceptUnauthorized decides on the challenges and makes the value, and AuthorizationValue hands
 * it to a matching origin. The table gives each row a fresh object, while the fixture tests start
 * after a successful login, because a value that already exists changes how the next 401 is
 * judged.
 */
#include "http/cookies/TBasicAuthorization.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const TUrlOrigin Srv{"http", "srv", "8080"};
// This origin and the next two differ from Srv in a single part, so a refusal points to the part
// that was compared. SrvUpperCase differs in letter case alone and has to count as the same
// origin.
const TUrlOrigin SrvOtherHost{"http", "other", "8080"};
const TUrlOrigin SrvOtherPort{"http", "srv", "8081"};
const TUrlOrigin SrvOtherScheme{"ftp", "srv", "8080"};
const TUrlOrigin SrvUpperCase{"HTTP", "SRV", "8080"};

constexpr const char* AladdinValue = "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==";  // RFC 7617 example

struct TUnauthorizedCase {
  // None means TakeCredentials is not called at all, which is a different path from calling it
  // with an empty user name.
  std::optional<TUrlOrigin> credentialsFrom;  // none: no URL carried a user name
  const char* user;
  const char* password;
  std::vector<std::string> challenges;
  TUrlOrigin request;
  // Serves two checks: whether it is set is the answer wanted from AcceptUnauthorized, and its
  // text is the value wanted afterwards.
  std::optional<std::string> wantedValue;  // none: the 401 fails
  const char* why;
};

// Blanks in a password matter only for the question whether there is one: "   " counts as no
// password, yet " p " is encoded with both its blanks.
const TUnauthorizedCase UnauthorizedCases[] = {
    {Srv, "Aladdin", "open sesame", {"Basic realm=\"x\""}, Srv, AladdinValue, "the plain case"},
    {Srv, "Aladdin", "open sesame", {"basic realm=x"}, Srv, AladdinValue, "scheme word in any case"},
    {Srv, "Aladdin", "open sesame", {"Basic"}, Srv, AladdinValue, "a challenge of one word"},
    {Srv, "Aladdin", "open sesame", {"Digest realm=x", "Basic realm=x"}, Srv, AladdinValue,
     "one Basic challenge among others"},
    {Srv, "Aladdin", "open sesame", {"  Basic realm=x"}, Srv, AladdinValue, "blanks before the first word"},
    {Srv, "Aladdin", "open sesame", {"Digest realm=x"}, Srv, std::nullopt, "a challenge that is not Basic"},
    {Srv, "Aladdin", "open sesame", {"Digest realm=\"Basic\""}, Srv, std::nullopt, "Basic not the first word"},
    {Srv, "Aladdin", "open sesame", {"Basically"}, Srv, std::nullopt, "a longer first word"},
    {Srv, "Aladdin", "open sesame", {}, Srv, std::nullopt, "no challenge and no value yet"},
    {Srv, "Aladdin", "", {"Basic"}, Srv, std::nullopt, "no password"},
    {Srv, "Aladdin", "   ", {"Basic"}, Srv, std::nullopt, "a password of blanks"},
    {Srv, "Aladdin", "\t\r\n", {"Basic"}, Srv, std::nullopt, "a password of control characters"},
    {Srv, "u", " p ", {"Basic"}, Srv, "Basic dTogcCA=", "the password goes out untrimmed"},
    {Srv, "u", "a:b", {"Basic"}, Srv, "Basic dTphOmI=", "a colon in the password is kept"},
    {Srv, "Aladdin", "open sesame", {"Basic"}, SrvOtherHost, std::nullopt, "another host"},
    {Srv, "Aladdin", "open sesame", {"Basic"}, SrvOtherPort, std::nullopt, "another port"},
    {Srv, "Aladdin", "open sesame", {"Basic"}, SrvOtherScheme, std::nullopt, "another scheme"},
    {Srv, "Aladdin", "open sesame", {"Basic"}, SrvUpperCase, AladdinValue, "scheme and host with case ignored"},
    {std::nullopt, "", "", {"Basic"}, Srv, std::nullopt, "no credentials at all"},
    {Srv, "", "open sesame", {"Basic"}, Srv, std::nullopt, "an empty user name gives no credentials"},
};

// The quotes make blanks at the ends visible and keep a real value apart from the bare word for a
// refusal.
std::string Show(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("fails"); }

TEST(BasicAuthorization, DecidesOnA401) {
  for (const TUnauthorizedCase& c : UnauthorizedCases) {
    // A value left from an earlier row would let a 401 without a Basic challenge pass, so no
    // object is shared between rows.
    TBasicAuthorization auth;
    if (c.credentialsFrom) auth.TakeCredentials(*c.credentialsFrom, c.user, c.password);
    // This has to come before AuthorizationValue: credentials alone give no value until a 401 has
    // been accepted.
    const bool accepted = auth.AcceptUnauthorized(c.challenges, c.request);
    const std::optional<std::string> got = accepted ? auth.AuthorizationValue(c.request) : std::nullopt;
    EXPECT_EQ(accepted, c.wantedValue.has_value()) << c.why;
    EXPECT_EQ(got, c.wantedValue) << c.why << "\n  wanted: " << Show(c.wantedValue) << "\n  got:    " << Show(got);
    if (!accepted) {
      EXPECT_EQ(auth.AuthorizationValue(c.request), std::nullopt) << c.why << ": a failed 401 makes no value";
    }
  }
}

class BasicAuthorizationLogin : public ::testing::Test {
protected:
  void SetUp() override {
    FAuth.TakeCredentials(Srv, "Aladdin", "open sesame");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // login it builds on.
    ASSERT_TRUE(FAuth.AcceptUnauthorized({"Basic realm=x"}, Srv));
  }
  TBasicAuthorization FAuth;
};

// The suite has its own name because GoogleTest does not allow TEST and TEST_F in one suite, and
// the fixture would already have logged in.
TEST(BasicAuthorizationBeforeLogin, SendsNothingBeforeA401) {
  TBasicAuthorization auth;
  auth.TakeCredentials(Srv, "Aladdin", "open sesame");
  EXPECT_EQ(auth.AuthorizationValue(Srv), std::nullopt);
}

TEST_F(BasicAuthorizationLogin, GivesTheValueToItsOwnOriginOnly) {
  EXPECT_EQ(FAuth.AuthorizationValue(Srv), std::optional<std::string>(AladdinValue));
  EXPECT_EQ(FAuth.AuthorizationValue(SrvUpperCase), std::optional<std::string>(AladdinValue));
  // After a redirect elsewhere nothing follows.
  EXPECT_EQ(FAuth.AuthorizationValue(SrvOtherHost), std::nullopt);
  EXPECT_EQ(FAuth.AuthorizationValue(SrvOtherPort), std::nullopt);
  EXPECT_EQ(FAuth.AuthorizationValue(SrvOtherScheme), std::nullopt);
}

TEST_F(BasicAuthorizationLogin, AnExistingValueAcceptsA401WithoutBasicChallenge) {
  // New credentials for the same origin: the value is made again from them.
  FAuth.TakeCredentials(Srv, "u", "p");
  // The same Digest challenge fails in the table. Here the login has left a value for Srv, and
  // that is enough to accept.
  EXPECT_TRUE(FAuth.AcceptUnauthorized({"Digest realm=x"}, Srv));
  EXPECT_EQ(FAuth.AuthorizationValue(Srv), std::optional<std::string>("Basic dTpw"));
}

TEST_F(BasicAuthorizationLogin, AnExistingValueElsewhereDoesNotCount) {
  FAuth.TakeCredentials(SrvOtherPort, "u", "p");
  // Without any challenge, only an existing value could accept this 401. The one present was made
  // for Srv, so port 8081 is refused.
  EXPECT_FALSE(FAuth.AcceptUnauthorized({}, SrvOtherPort));
}

TEST_F(BasicAuthorizationLogin, CredentialsMovedToAnotherOriginNoLongerAnswerHere) {
  FAuth.TakeCredentials(SrvOtherHost, "u", "p");
  // One set of credentials is held at a time: taking those for the other host ends the answer for
  // Srv, even with a Basic challenge.
  EXPECT_FALSE(FAuth.AcceptUnauthorized({"Basic"}, Srv));
}

TEST_F(BasicAuthorizationLogin, AnEmptyUserNameLeavesTheCredentials) {
  // The whole call is ignored, so the password "other" does not replace the old one either.
  FAuth.TakeCredentials(Srv, "", "other");
  EXPECT_TRUE(FAuth.AcceptUnauthorized({"Basic"}, Srv));
  EXPECT_EQ(FAuth.AuthorizationValue(Srv), std::optional<std::string>(AladdinValue));
}

}  // namespace
