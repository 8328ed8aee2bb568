#include "http/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TSameCase {
  const char* Why;
  std::string A;
  std::string B;
  bool Same;
};

TEST(SameAsciiLetters, Table) {
  const TSameCase cases[] = {
      {"a header name in capitals", "LOCATION", "Location", true},
      {"the letter I, which a Turkish locale folds to a dotless i", "WWW-AUTHENTICATE", "www-authenticate", true},
      {"two empty texts", "", "", true},
      {"a prefix is not the same", "keep-alive", "keep-aliv", false},
      // Only A-Z fold: these pairs differ by the same bit as letters do.
      {"@ and the backquote", "@", "`", false},
      {"[ and {", "[", "{", false},
      {"Latin-1 capital and small A with diaeresis", "\xC4", "\xE4", false},
      {"a NUL inside counts like any byte", std::string("a\0b", 3), std::string("A\0B", 3), true},
  };
  for (const TSameCase& c : cases) {
    EXPECT_EQ(SameAsciiLetters(c.A, c.B), c.Same) << c.Why;
    EXPECT_EQ(SameAsciiLetters(c.B, c.A), c.Same) << c.Why << " (swapped)";
  }
}

struct TTrimCase {
  const char* Why;
  std::string Text;
  std::string Trimmed;
};

TEST(TrimControlsAndBlanks, Table) {
  const TTrimCase cases[] = {
      {"blanks, tabs, CR and LF at both ends", " \t\r\nx y\r\n ", "x y"},
      {"every control below the blank", std::string("\0\x01\x1f", 3) + "v" + "\x1f", "v"},
      {"blanks inside stay", "a  b", "a  b"},
      {"DEL is no control for this rule", "\x7f" "v" "\x7f", "\x7f" "v" "\x7f"},
      {"a non-breaking blank of Latin-1 stays", "\xA0v\xA0", "\xA0v\xA0"},
      {"only blanks", "   ", ""},
      {"empty", "", ""},
  };
  for (const TTrimCase& c : cases) EXPECT_EQ(std::string(TrimControlsAndBlanks(c.Text)), c.Trimmed) << c.Why;
}

TEST(TrimControlsAndBlanks, ViewsIntoTheText) {
  const std::string text = "  value ";
  const std::string_view trimmed = TrimControlsAndBlanks(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2) << "nothing is copied";
  EXPECT_EQ(trimmed.size(), 5u);
}

}  // namespace
