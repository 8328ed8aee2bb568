/*
 * Checks how the lines of a form become the body of a post. A table gives the lines and the whole
 * body wanted for them, which covers joining with &, encoding of values and trimming of the
 * finished text. A second test makes sure that building the body leaves the caller's list
 * unchanged. The last one runs the encoder alone over every byte value.
 */
#include "http/FormBody.h"

#include <gtest/gtest.h>

namespace {

struct TBodyCase {
  const char* Why;
  std::vector<std::string> Lines;
  std::string Body;
};

TEST(BuildFormBody, Table) {
  // Encoding comes before the trim: the blank in "a= " has already become %20 and survives, while
  // the blank of the bare last line "b " is lost.
  const TBodyCase cases[] = {
      {"bare names and blanks in names stay; & in a value is copied", {"a", "a=1", "b c", "b c=x&y"}, "a&a=1&b c&b c=x&y"},
      {"the eight special characters are encoded, upper-case hex", {"q=50% [x]*<y>#"}, "q=50%25%20%5Bx%5D%2A%3Cy%3E%23"},
      {"+ = & in a value go out unchanged", {"k=a+b=c&d"}, "k=a+b=c&d"},
      {"leading and trailing empty lines vanish", {"", "a=1", ""}, "a=1"},
      {"an empty line between two gives &&", {"a=1", "", "b=2"}, "a=1&&b=2"},
      {"a control character is encoded", {"t=\tx"}, "t=%09x"},
      {"a single line is trimmed at both ends", {"  a=1"}, "a=1"},
      {"the trim of the whole text removes a bare last line's trailing blank", {"a=1", "b "}, "a=1&b"},
      {"byte 128 copied, 129 and 255 encoded, 127 copied", {std::string("v=\x80\x81\xff\x7f")}, "v=\x80%81%FF\x7f"},
      {"a blank value after = at the end is encoded before the trim sees it", {"a= "}, "a=%20"},
      {"no lines give an empty body", {}, ""},
      {"a bare line keeps its blanks inside", {"x y z", "a=b"}, "x y z&a=b"},
  };
  for (const TBodyCase& c : cases) {
    TStringList lines;
    for (const std::string& line : c.Lines) lines.Add(line);
    const std::string got = BuildFormBody(lines);
    EXPECT_EQ(got, c.Body) << c.Why;
  }
}

TEST(BuildFormBody, LeavesTheLinesAsTheyWere) {
  TStringList lines;
  lines.Add("a=x y");
  lines.Add("b c");
  EXPECT_EQ(BuildFormBody(lines), "a=x%20y&b c");
  EXPECT_EQ(lines[0], "a=x y") << "the value is encoded in the body only";
  EXPECT_EQ(lines[1], "b c");
}

TEST(EncodeFormValue, EveryByte) {
  // Walks all 256 bytes: the rule must hold for each, not just the samples.
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    // States the rule on its own: blanks and control bytes, those above 128 and eight listed
    // characters. Byte 128 itself passes, so the comparison must stay strict.
    const bool encoded = b < 33 || b > 128 || std::string("*#%<> []").find(static_cast<char>(b)) != std::string::npos;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", b);
    EXPECT_EQ(EncodeFormValue(in), encoded ? std::string(hex) : in) << "byte " << b;
  }
}

}  // namespace
