#pragma once
// Domain matching of RFC 6265 section 5.1.3: does a request's host belong to
// a cookie's domain?
//
// A host matches a domain when the two are equal, or when the host is a
// name (not an IP address) that ends with "." followed by the domain. Letter
// case is ignored, and one leading "." of the domain is ignored as RFC 6265
// section 5.2.3 does with the Domain attribute, so ".example.com" and
// "example.com" are the same domain. The trap: "badexample.com" must not
// match "example.com", and an address like "10.0.0.1" must not match
// "0.0.1", hence the dot before the suffix and the IP rule.

#include <string_view>

// True for a dotted IPv4 address or an IPv6 address (without brackets).
bool IsIpAddress(std::string_view host);

bool DomainMatches(std::string_view host, std::string_view domain);
