// Drives the cookie code with reply headers of any shape: every line of the
// input is a header line ("Name: value"); the cookies they set are stored for
// a host taken from the first line, then chosen for a few requests, and the
// date reader sees every value on its own. The same header then goes through
// the session state the client talks to: a first line of "user:password@host"
// gives credentials as a URL would, and the WWW-Authenticate values decide on
// a 401.

#include "http/cookies/InternetDate.h"
#include "http/cookies/TClientSessionState.h"
#include "http/cookies/TCookieStore.h"
#include "platform/NameComparison.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  THeaderFields header;
  std::string host = "srv";
  std::size_t start = 0;
  bool first = true;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    if (first) {
      if (!line.empty()) host = std::string(line);
      first = false;
    } else {
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        header.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
        (void)ParseInternetDate(line.substr(colon + 1));
      }
    }
    start = end + 1;
  }

  constexpr std::time_t now = 1700000000;
  TCookieStore store;
  store.StoreFromHeader(header, host, now);
  store.StoreFromHeader(header, "other." + host, now + 10);
  for (const char* directory : {"/", "/app/", "/a/b/"}) {
    (void)store.CookieValue(host, directory, now + 20);
    (void)store.CookieValue("www." + host, directory, now + 1000000);
  }

  TClientSessionState session([] { return now + 30; });
  const std::size_t at = host.rfind('@');
  const std::string userInfo = at == std::string::npos ? std::string() : host.substr(0, at);
  const std::string sessionHost = at == std::string::npos ? host : host.substr(at + 1);
  const std::size_t colon = userInfo.find(':');
  const TUrlOrigin origin{"http", sessionHost, ""};
  if (!userInfo.empty()) {
    session.TakeCredentials(origin, userInfo.substr(0, colon),
                            colon == std::string::npos ? std::string() : userInfo.substr(colon + 1));
  }
  session.StoreCookies(header, sessionHost);
  std::vector<std::string> challenges;
  for (const THeaderField& field : header) {
    if (SameName(field.Name, "WWW-Authenticate")) challenges.push_back(field.Value);
  }
  (void)session.AcceptUnauthorized(challenges, origin);
  (void)session.AuthorizationValue(origin);
  (void)session.AuthorizationValue(TUrlOrigin{"http", sessionHost, "81"});
  (void)session.CookieValue(sessionHost, "/");
  return 0;
}
