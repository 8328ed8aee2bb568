#include "http/Url.h"

#include <algorithm>
#include <vector>

#include "http/AsciiText.h"
#include "http/HttpErrors.h"
#include "http/HttpLimits.h"

namespace {

constexpr std::size_t npos = std::string::npos;

// Splits a path part into directory, document and query: q is the first "?",
// or the first "=" when there is no "?" (so "a/b=c" has the query "=c").
void SplitPathPart(const std::string& path, bool absolute, TUrlParts& parts) {
  std::size_t q = path.find('?');
  if (q == npos) q = path.find('=');
  const std::size_t slash = q == npos ? path.rfind('/') : (q == 0 ? npos : path.rfind('/', q - 1));
  const std::size_t documentStart = slash == npos ? 0 : slash + 1;
  parts.Directory = path.substr(0, documentStart);
  parts.Document = path.substr(documentStart, q == npos ? npos : q - documentStart);
  parts.Query = q == npos ? std::string() : path.substr(q);

  // A fragment ends the document of an absolute URL and then leaves the
  // query whole ("b.php#x?y" sends "b.php?y"); otherwise it ends the query.
  const std::size_t documentHash = parts.Document.find('#');
  if (absolute && documentHash != npos) {
    parts.Document.erase(documentHash);
  } else {
    const std::size_t queryHash = parts.Query.find('#');
    if (queryHash != npos) parts.Query.erase(queryHash);
  }
}

void SplitAuthority(std::string authority, TUrlParts& parts) {
  const std::size_t at = authority.find('@');
  if (at != npos) {
    const std::string userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    parts.User = userInfo.substr(0, colon);
    if (colon != npos) parts.Password = userInfo.substr(colon + 1);
    authority.erase(0, at + 1);
  }
  const std::size_t open = authority.find('[');
  const std::size_t close = open == npos ? npos : authority.find(']', open + 1);
  if (close != npos) {
    parts.Host = authority.substr(open + 1, close - open - 1);
    const std::size_t colon = authority.find(':', close + 1);
    if (colon != npos) parts.Port = authority.substr(colon + 1);
  } else {
    const std::size_t colon = authority.find(':');
    parts.Host = authority.substr(0, colon);
    if (colon != npos) parts.Port = authority.substr(colon + 1);
  }
}

}  // namespace

TUrlParts SplitUrl(const std::string& typed) {
  std::string url = typed;
  std::replace(url.begin(), url.end(), '\\', '/');
  TUrlParts parts;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == npos) {
    SplitPathPart(url, false, parts);
    return parts;
  }
  parts.Scheme = url.substr(0, schemeEnd);
  const std::string rest = url.substr(schemeEnd + 3);
  const std::size_t slash = rest.find('/');
  SplitAuthority(rest.substr(0, slash), parts);
  SplitPathPart(slash == npos ? std::string() : rest.substr(slash + 1), true, parts);
  parts.Directory.insert(0, 1, '/');
  return parts;
}

std::string JoinDirectories(const std::string& current, const std::string& next) {
  std::string joined = current;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += next;

  // Segments between the slashes; empty ones are runs of "/" and vanish.
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == npos) end = joined.size();
    const std::string segment = joined.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty()) {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  // Both directories end with "/", and so does the result.
  std::string result = "/";
  for (const std::string& segment : segments) result += segment + "/";
  return result;
}

TUrlParts MergeUrl(const TUrlParts& current, const TUrlParts& next) {
  TUrlParts merged;
  if (next.Directory.empty())
    merged.Directory = current.Directory;
  else if (next.Directory.front() == '/')
    merged.Directory = next.Directory;
  else
    merged.Directory = JoinDirectories(current.Directory, next.Directory);
  merged.Document = next.Document;
  merged.Query = next.Query;
  merged.Host = next.Host.empty() ? current.Host : next.Host;

  if (!next.Scheme.empty())
    merged.Scheme = next.Scheme;
  else
    merged.Scheme = SameAsciiLetters(current.Scheme, "https") ? "https" : "http";

  // The default port follows the new URL's own scheme, so a relative URL
  // (no scheme) keeps the current port, and on the first post fails.
  if (!next.Port.empty())
    merged.Port = next.Port;
  else if (SameAsciiLetters(next.Scheme, "http"))
    merged.Port = "80";
  else if (SameAsciiLetters(next.Scheme, "https"))
    merged.Port = "443";
  else if (!current.Port.empty())
    merged.Port = current.Port;
  else
    throw EIdUnknownProtocol();

  merged.User = next.User;
  merged.Password = next.Password;
  return merged;
}

std::string RequestTarget(const TUrlParts& url) { return url.Directory + url.Document + url.Query; }

std::string HostHeaderValue(const TUrlParts& url) {
  // An IPv6 literal keeps its brackets (RFC 3986 section 3.2.2), or its own
  // colons would read as the port separator.
  const std::string host = url.Host.find(':') != npos ? "[" + url.Host + "]" : url.Host;
  return url.Port == "80" ? host : host + ":" + url.Port;
}

int ConnectPort(const TUrlParts& url) {
  if (url.Port.empty() || url.Port.size() > 5) return HttpLimits::DefaultHttpPort;
  int port = 0;
  for (const char c : url.Port) {
    if (c < '0' || c > '9') return HttpLimits::DefaultHttpPort;
    port = port * 10 + (c - '0');
  }
  return port > 65535 ? HttpLimits::DefaultHttpPort : port;
}

TUrlOrigin OriginOf(const TUrlParts& url) { return TUrlOrigin{url.Scheme, url.Host, url.Port}; }
