#include "exchange/CurlCommand.h"

#include "http/AsciiText.h"
#include "http/ControlCharacters.h"
#include "http/HttpLimits.h"
#include "http/record/TExchangeRecord.h"
#include "platform/textview/ShownCharacters.h"

#include <charconv>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view LineBreak = "\r\n";
constexpr std::string_view HeadEnd = "\r\n\r\n";
constexpr std::string_view UrlScheme = "http://";
// Our client follows 14 redirects and fails at the 15th.
constexpr int MaxRedirects = HttpLimits::RedirectMaximum - 1;

// Before the header options: the rules of our client, and nothing of the
// user's own curl set-up.
constexpr std::string_view CurlStart = "curl -q --http1.0 -L --post301 --max-redirs ";
constexpr std::string_view CurlFixedOptions = " --globoff --path-as-is --noproxy '*'";
constexpr std::string_view BodyFromStdin = " --data-binary @-";

// The header lines curl writes of its own unless told otherwise: a request
// without one of them gets "-H 'Name:'", which keeps curl from adding it.
constexpr std::string_view CurlOwnHeaders[] = {"Host", "User-Agent", "Accept"};
constexpr std::string_view CurlOwnPostHeader = "Content-Type";
constexpr std::string_view ContentLengthName = "Content-Length";

constexpr std::string_view Post = "POST";
constexpr std::string_view Get = "GET";

bool IsFoldBlank(char c) { return c == ' ' || c == '\t'; }

// A shell word in single quotes; a quote inside ends the quoting for an
// escaped quote of its own.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
}

// A header option's text must survive the clipboard, which carries text, and
// a terminal's paste: printable ASCII and whole UTF-8 characters only.
void RefuseUnpastable(std::string_view text, const char* what) {
  for (std::size_t i = 0; i < text.size();) {
    if (IsUrlControlCharacter(text[i])) throw ECurlCommandRefused(std::string(what) + " holds a control character");
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    // Read as the text pane reads bytes: a byte of 0x80 or above that is
    // not part of a well-formed UTF-8 sequence stands alone.
    const std::size_t length =
        DecodeShownCharacter(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i).Length;
    if (length == 1) throw ECurlCommandRefused(std::string(what) + " holds bytes that are not UTF-8 text");
    i += length;
  }
}

void AppendHex(std::string& out, unsigned char c) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  out += '%';
  out += Digits[c >> 4];
  out += Digits[c & 0x0F];
}

// The request target as a URL path: bytes of 0x80 and above and blanks
// percent-encoded (RFC 3986 section 2.1), everything else as sent.
std::string UrlTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') throw ECurlCommandRefused("the request target is not a path");
  // curl would end the URL at a "#"; our client never sends one.
  if (target.find('#') != std::string_view::npos) throw ECurlCommandRefused("the request target holds a \"#\"");
  std::string out;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUrlControlCharacter(c)) throw ECurlCommandRefused("the request target holds a control character");
    if (byte >= 0x80 || c == ' ')
      AppendHex(out, byte);
    else
      out += c;
  }
  return out;
}

// The host as curl reads the one we connected to: a name or an IPv4
// address as it is, an IPv6 address in brackets (RFC 3986 section 3.2.2).
std::string UrlHost(std::string_view host) {
  if (host.empty()) throw ECurlCommandRefused("the request went to no host");
  const bool ipv6 = host.find(':') != std::string_view::npos;
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_' || (ipv6 && c == ':');
    if (!plain) throw ECurlCommandRefused("the host name is not a plain name or address");
  }
  return ipv6 ? "[" + std::string(host) + "]" : std::string(host);
}

// The body as printf's format: printable ASCII as it is, "%" and "\" doubled,
// every other byte (NUL included) an octal escape of three digits, which
// POSIX printf turns into that byte. A leading "-" is escaped too, so printf
// never reads the body as an option.
std::string PrintfFormat(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '%') {
      out += "%%";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F && c != '\'' && !(i == 0 && c == '-')) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  return out;
}

struct THeaderLine {
  std::string Text;  // the whole line, continuation lines joined to it
  std::string_view Name() const { return std::string_view(Text).substr(0, Text.find(':')); }
  std::string_view Value() const {
    std::string_view value = std::string_view(Text).substr(Text.find(':') + 1);
    while (!value.empty() && IsFoldBlank(value.front())) value.remove_prefix(1);
    return value;
  }
};

struct TParsedRequest {
  std::string_view Method, Target;
  std::vector<THeaderLine> Headers;
  std::string_view Body;
};

TParsedRequest ParseRequest(std::string_view bytes) {
  const std::size_t headEnd = bytes.find(HeadEnd);
  if (headEnd == std::string_view::npos) throw ECurlCommandRefused("the request head has no end");
  TParsedRequest request;
  request.Body = bytes.substr(headEnd + HeadEnd.size());
  std::string_view head = bytes.substr(0, headEnd + LineBreak.size());

  const std::size_t lineEnd = head.find(LineBreak);
  const std::string_view requestLine = head.substr(0, lineEnd);
  head.remove_prefix(lineEnd + LineBreak.size());
  // The target is as typed and may hold blanks: it runs from the first
  // blank to the last.
  const std::size_t methodEnd = requestLine.find(' ');
  const std::size_t versionStart = requestLine.rfind(' ');
  if (methodEnd == std::string_view::npos || versionStart == methodEnd)
    throw ECurlCommandRefused("the request line is not method, target and version");
  request.Method = requestLine.substr(0, methodEnd);
  request.Target = requestLine.substr(methodEnd + 1, versionStart - methodEnd - 1);

  while (!head.empty()) {
    const std::size_t end = head.find(LineBreak);
    const std::string_view line = head.substr(0, end);
    head.remove_prefix(end + LineBreak.size());
    if (line.empty()) throw ECurlCommandRefused("the head holds an empty line");
    if (IsFoldBlank(line.front())) {
      // A continuation line (RFC 1945 section 4.2) goes on its line, with
      // its blank.
      if (request.Headers.empty()) throw ECurlCommandRefused("the head starts with a continuation line");
      request.Headers.back().Text += line;
      continue;
    }
    if (line.find(':') == std::string_view::npos) throw ECurlCommandRefused("a header line has no colon");
    request.Headers.push_back({std::string(line)});
  }
  return request;
}

const THeaderLine* FindHeader(const TParsedRequest& request, std::string_view name) {
  for (const THeaderLine& header : request.Headers)
    if (SameAsciiLetters(header.Name(), name)) return &header;
  return nullptr;
}

// curl counts the body itself; the count it writes must be the one we sent.
void CheckContentLength(const TParsedRequest& request) {
  const THeaderLine* length = FindHeader(request, ContentLengthName);
  if (!length) {
    if (request.Method == Post) throw ECurlCommandRefused("the POST has no Content-Length");
    if (!request.Body.empty()) throw ECurlCommandRefused("a request without Content-Length has a body");
    return;
  }
  const std::string_view value = length->Value();
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count != request.Body.size())
    throw ECurlCommandRefused("the Content-Length is not the size of the body");
}

}  // namespace

std::string CurlCommandFor(const TWireRequest& wire) {
  const TParsedRequest request = ParseRequest(wire.Bytes);
  const bool post = request.Method == Post;
  if (!post && request.Method != Get) throw ECurlCommandRefused("the method is neither POST nor GET");
  const std::string host = UrlHost(wire.Host);
  CheckContentLength(request);

  std::string command;
  if (post) {
    command += "printf ";
    AppendQuoted(command, PrintfFormat(request.Body));
    command += " | ";
  }
  command += CurlStart;
  command += std::to_string(MaxRedirects);
  command += CurlFixedOptions;
  for (const THeaderLine& header : request.Headers) {
    if (SameAsciiLetters(header.Name(), ContentLengthName)) continue;
    RefuseUnpastable(header.Text, "a header line");
    // "Name:" with nothing after it would tell curl to leave the line out.
    if (header.Value().empty()) throw ECurlCommandRefused("a header line has no value");
    command += " -H ";
    AppendQuoted(command, header.Text);
  }
  std::vector<std::string_view> withheld(std::begin(CurlOwnHeaders), std::end(CurlOwnHeaders));
  if (post) withheld.push_back(CurlOwnPostHeader);
  for (const std::string_view name : withheld) {
    if (FindHeader(request, name)) continue;
    command += " -H ";
    AppendQuoted(command, std::string(name) + ":");
  }
  if (post) command += BodyFromStdin;
  command += ' ';
  AppendQuoted(command, std::string(UrlScheme) + host + ":" + std::to_string(wire.Port) + UrlTarget(request.Target));
  return command;
}

std::optional<TWireRequest> FirstRequestOf(const TExchangeRecord& record) {
  if (record.FirstRequestHead().empty() || record.Steps().empty()) return std::nullopt;
  const TConnectionFacts& connection = record.Steps().front().Connection;
  return TWireRequest{connection.PeerAddress, connection.PeerPort,
                      record.FirstRequestHead() + record.FirstRequestBody()};
}
