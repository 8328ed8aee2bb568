/*
 * Holds one set of credentials and at most one ready Authorization value, each tied to its origin.
 * A 401 is what turns the first into the second; later requests only read the value back. New
 * credentials do not touch a value already made, which stays until the next accepted 401 replaces
 * it.
 */
#include "http/cookies/TBasicAuthorization.h"

#include <algorithm>
#include <string_view>

#include "http/AsciiText.h"
#include "http/cookies/Base64.h"
#include "http/cookies/SessionTexts.h"

namespace {

// The auth-scheme of a challenge (RFC 7235 section 4.1) is its first word,
// ended by a blank or, in a list of challenges, by a comma.
std::string_view FirstWord(std::string_view challenge) {
  // Trimmed first, since a leading blank would end the word at once and leave it empty.
  challenge = TrimControlsAndBlanks(challenge);
  const auto end = std::find_if(challenge.begin(), challenge.end(),
                                [](char c) { return static_cast<unsigned char>(c) <= 32 || c == ','; });
  return challenge.substr(0, static_cast<std::size_t>(end - challenge.begin()));
}

bool AsksForBasic(const std::vector<std::string>& wwwAuthenticate) {
  return std::any_of(wwwAuthenticate.begin(), wwwAuthenticate.end(), [](const std::string& challenge) {
    return SameAsciiLetters(FirstWord(challenge), SessionTexts::BasicScheme);
  });
}

}  // namespace

void TBasicAuthorization::TakeCredentials(const TUrlOrigin& origin, const std::string& user,
                                          const std::string& password) {
  if (user.empty()) return;
  FCredentials = TCredentials{origin, user, password};
}

std::optional<std::string> TBasicAuthorization::AuthorizationValue(const TUrlOrigin& origin) const {
  if (!FAuthorization || !SameOrigin(FAuthorization->Origin, origin)) return std::nullopt;
  return FAuthorization->Value;
}

bool TBasicAuthorization::AcceptUnauthorized(const std::vector<std::string>& wwwAuthenticate,
                                             const TUrlOrigin& origin) {
  // Once a value exists for the origin, the challenge need not name Basic again; the value is then
  // rebuilt from the credentials held now.
  const bool asked = AuthorizationValue(origin).has_value() || AsksForBasic(wwwAuthenticate);
  if (!asked || !FCredentials || !SameOrigin(FCredentials->Origin, origin) ||
      TrimControlsAndBlanks(FCredentials->Password).empty())
    return false;
  // User "a" with password "b" encodes "a:b" and gives "Basic YTpi".
  FAuthorization = TAuthorization{
      origin, std::string(SessionTexts::BasicAuthorizationPrefix) +
                  EncodeBase64(FCredentials->User + ":" + FCredentials->Password)};
  return true;
}
