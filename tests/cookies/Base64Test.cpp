#include "http/cookies/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TBase64Case {
  std::string in;
  const char* wanted;
  const char* why;
};

const TBase64Case Base64Cases[] = {
    {"", "", "RFC 4648 section 10: empty"},
    {"f", "Zg==", "RFC 4648 section 10: one byte, two pads"},
    {"fo", "Zm8=", "RFC 4648 section 10: two bytes, one pad"},
    {"foo", "Zm9v", "RFC 4648 section 10: a full group"},
    {"foob", "Zm9vYg==", "RFC 4648 section 10"},
    {"fooba", "Zm9vYmE=", "RFC 4648 section 10"},
    {"foobar", "Zm9vYmFy", "RFC 4648 section 10"},
    {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "the Basic example of RFC 7617"},
    {std::string("\xff\xfe\x00", 3), "//4A", "high bytes and NUL: the last two letters of the alphabet"},
    {std::string(100, 'a'), nullptr, "long input stays on one line"},
};

TEST(Base64, EncodesTheRfcVectors) {
  for (const TBase64Case& c : Base64Cases) {
    const std::string got = EncodeBase64(c.in);
    if (c.wanted) {
      EXPECT_EQ(got, c.wanted) << c.why << "\n  in: '" << c.in << "'";
    } else {
      EXPECT_EQ(got.size(), (c.in.size() + 2) / 3 * 4) << c.why;
      EXPECT_EQ(got.find_first_of("\r\n"), std::string::npos) << c.why;
    }
  }
}

}  // namespace
