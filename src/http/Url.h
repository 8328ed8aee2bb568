#pragma once
// URL handling of the form post: splitting a URL as typed (or a redirect's
// Location) into parts, merging it into the client's current URL, and what
// the merged URL gives: the request target, the Host header and the port to
// connect to. Nothing is percent-encoded or validated: text goes out as typed.

#include <optional>
#include <string>

#include "http/UrlOrigin.h"

struct TUrlParts {
  std::string Scheme;
  std::string Host;
  std::string Port;       // as text; empty when the URL gives none
  std::string Directory;  // up to and including the last "/" before the query
  std::string Document;
  std::string Query;      // from the "?" (or "=") on, that character included
  // User information before an "@" of the authority; only a non-empty user
  // name counts as credentials.
  std::string User;
  std::string Password;

  bool operator==(const TUrlParts&) const = default;
};

TUrlParts SplitUrl(const std::string& url);

// Merges `next` into `current` (the client's current URL) and returns the
// result. Throws EIdUnknownProtocol when no port can be settled.
TUrlParts MergeUrl(const TUrlParts& current, const TUrlParts& next);

// The joined directory rules of MergeUrl on their own: runs of "/" become one
// and ".." removes the segment before it, never above the first "/".
std::string JoinDirectories(const std::string& current, const std::string& next);

// Directory, document and query joined, as typed.
std::string RequestTarget(const TUrlParts& url);
// The host, with ":" and the port when the port text is not exactly "80".
std::string HostHeaderValue(const TUrlParts& url);
// The port text read as a decimal number; 80 when it is not one.
int ConnectPort(const TUrlParts& url);
TUrlOrigin OriginOf(const TUrlParts& url);
