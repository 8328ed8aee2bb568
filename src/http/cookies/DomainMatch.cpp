/*
 * Tells whether a host is an IP address and whether it belongs to a cookie's domain.
 */
#include "http/cookies/DomainMatch.h"

#include <arpa/inet.h>

#include <string>

#include "http/AsciiText.h"

bool IsIpAddress(std::string_view host) {
  const std::string text(host);  // inet_pton wants a terminated string
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  if (SameAsciiLetters(host, domain)) return true;
  if (domain.empty() || host.size() <= domain.size()) return false;
  // For "a.b.com" and "b.com" this is 7 - 5 - 1 = 1, the "." before the suffix; the size check
  // above keeps it from wrapping.
  const std::size_t dot = host.size() - domain.size() - 1;
  return host[dot] == '.' && SameAsciiLetters(host.substr(dot + 1), domain) && !IsIpAddress(host);
}
