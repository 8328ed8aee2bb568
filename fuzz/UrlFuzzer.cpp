// Drives the URL code the way the client does: every line of the input is a
// URL as typed or as a redirect's Location; each is split and merged into the
// current URL, which then gives the request target, the Host header and the
// port. Failures the client itself raises (the HTTP errors) are expected.

#include "http/HttpErrors.h"
#include "http/Url.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TUrlParts current;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string line(input.substr(start, end - start));
    start = end + 1;

    const TUrlParts next = SplitUrl(line);
    try {
      TUrlParts merged = MergeUrl(current, next);
      merged.User.clear();
      merged.Password.clear();
      current = merged;
    } catch (const Exception&) {
      continue;  // the post would fail here; the current URL stays
    }
    (void)RequestTarget(current);
    (void)HostHeaderValue(current);
    (void)ConnectPort(current);
    (void)OriginOf(current);
    (void)JoinDirectories(current.Directory, next.Directory);
  }
  return 0;
}
