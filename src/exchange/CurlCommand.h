#pragma once
// "Copy as curl command": the first request of a post, as it went on the
// wire, turned into one POSIX shell command line that makes curl send the
// same request: the same request line, header lines and body, over HTTP/1.0.
//
// What differs on the wire: the order of the header lines (curl writes its
// own), the URL's bytes of 0x80 and above and its blanks, which go in
// percent-encoded (a text clipboard cannot carry the first raw and curl
// refuses a URL with the second), and a folded header line, which goes as
// the one line it was folded from (a shell line cannot hold its line break).
//
// The command follows redirects by our client's rules: -L with --post301 (a
// 301 sends the POST again, body and all), 302 and 303 turning to GET
// (curl's own rule) and --max-redirs 14. It reads no .curlrc (-q), uses no
// proxy, leaves the URL as it is (--globoff, --path-as-is), and sends the
// body byte for byte from printf's octal escapes through --data-binary @-.
// Every word is single-quoted, so the shell expands nothing; a quote in a
// word is written '\'' (the POSIX idiom; dash has no $'...').
//
// The command carries the Authorization and Cookie lines unmasked, as sent:
// it is made to work, not to be shown.

#include "platform/Exception.h"

#include <optional>
#include <string>
#include <string_view>

// The first request of a post, as its connection went and its bytes went out.
struct TWireRequest {
  std::string Host;  // the host connected to: a name or a numeric address
  int Port = 0;
  std::string Bytes;  // request line, header lines, the empty line, the body
};

// The request holds something that no command line can make curl send as
// it was; the message says what.
class ECurlCommandRefused : public Exception {
public:
  explicit ECurlCommandRefused(const std::string& reason) : Exception(MessageStart + reason) {}
  static constexpr char MessageStart[] = "No curl command sends this request: ";
};

// Throws ECurlCommandRefused.
std::string CurlCommandFor(const TWireRequest& request);

class TExchangeRecord;
// The first request a post's record holds, sent to the address and port its
// connection went to; none before one went out.
std::optional<TWireRequest> FirstRequestOf(const TExchangeRecord& record);
