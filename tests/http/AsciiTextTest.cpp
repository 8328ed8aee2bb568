#include "http/AsciiText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <initializer_list>
#include <locale>
#include <string>

namespace {

struct TSameCase {
  const char* Why;
  std::string A;
  std::string B;
  bool Same;
};

void CheckSameAsciiLetters() {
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

TEST(SameAsciiLetters, Table) { CheckSameAsciiLetters(); }

// Sets the C and C++ process locales to the first of `names` the system has,
// and puts both back however the test ends.
class TProcessLocale {
public:
  explicit TProcessLocale(std::initializer_list<const char*> names)
      : FCSaved(std::setlocale(LC_ALL, nullptr)), FCppSaved(std::locale()) {
    for (const char* name : names) {
      if (std::setlocale(LC_ALL, name)) {
        std::locale::global(std::locale(name));
        FName = name;
        return;
      }
    }
  }
  ~TProcessLocale() {
    std::locale::global(FCppSaved);
    std::setlocale(LC_ALL, FCSaved.c_str());
  }
  TProcessLocale(const TProcessLocale&) = delete;
  TProcessLocale& operator=(const TProcessLocale&) = delete;
  // The locale set; empty when the system has none of them.
  const std::string& Name() const { return FName; }

private:
  std::string FCSaved;
  std::locale FCppSaved;
  std::string FName;
};

TEST(SameAsciiLetters, TheTableHoldsUnderATurkishLocale) {
  // There tolower('I') is not 'i' (a dotless i in ISO-8859-9, 'I' itself in
  // UTF-8), so a fold through the C library would fail the letter I row.
  TProcessLocale turkish({"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"});
  if (turkish.Name().empty()) GTEST_SKIP() << "no Turkish locale on this system (locale -a)";
  CheckSameAsciiLetters();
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
