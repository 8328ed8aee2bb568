#include "http/cookies/DomainMatch.h"

#include <gtest/gtest.h>

namespace {

struct TDomainCase {
  const char* host;
  const char* domain;
  bool matches;
  const char* why;
};

const TDomainCase DomainCases[] = {
    {"srv", "srv", true, "identical"},
    {"www.example.com", "example.com", true, "a name below the domain"},
    {"a.b.example.com", "example.com", true, "several levels below"},
    {"www.example.com", ".example.com", true, "a leading dot of the domain is ignored"},
    {"example.com", ".example.com", true, "the domain itself, written with a leading dot"},
    {"WWW.Example.COM", "example.com", true, "letter case ignored"},
    {"www.example.com", "EXAMPLE.com", true, "letter case ignored in the domain"},
    {"badexample.com", "example.com", false, "a suffix without a dot before it"},
    {"example.com", "www.example.com", false, "the domain is below the host"},
    {"example.com", "..example.com", false, "only one leading dot is ignored"},
    {"other.org", "example.com", false, "unrelated"},
    {"127.0.0.1", "127.0.0.1", true, "an IP host equal to the domain"},
    {"127.0.0.1", ".127.0.0.1", true, "an IP host equal to the domain after its dot"},
    {"10.0.0.1", "0.0.1", false, "an IP host never matches a suffix"},
    {"10.0.0.1", "0.1", false, "an IP host never matches a shorter suffix"},
    {"fe80::1", "fe80::1", true, "an IPv6 host equal to the domain"},
    {"FE80::1", "fe80::1", true, "IPv6 hex digits in any case"},
    {"srv", "", false, "an empty domain matches nothing"},
};

TEST(DomainMatch, FollowsRfc6265) {
  for (const TDomainCase& c : DomainCases) {
    EXPECT_EQ(DomainMatches(c.host, c.domain), c.matches)
        << c.why << "\n  host: '" << c.host << "' domain: '" << c.domain << "' wanted: " << c.matches;
  }
}

TEST(DomainMatch, TellsIpAddressesFromNames) {
  EXPECT_TRUE(IsIpAddress("192.168.1.20"));
  EXPECT_TRUE(IsIpAddress("::1"));
  EXPECT_FALSE(IsIpAddress("srv"));
  EXPECT_FALSE(IsIpAddress("1.2.3.example"));
  EXPECT_FALSE(IsIpAddress(""));
}

}  // namespace
