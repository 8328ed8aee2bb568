// Drives the cookie code with reply headers of any shape: every line of the
// input is a header line ("Name: value"); the cookies they set are stored for
// a host taken from the first line, then chosen for a few requests, and the
// date reader sees every value on its own.

#include "http/cookies/InternetDate.h"
#include "http/cookies/TCookieStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  return 0;
}
