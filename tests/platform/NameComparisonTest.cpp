/*
 * Runs a table of name pairs through the name comparison, each in both orders, to pin down case
 * folding, blanks and bytes that are not valid UTF-8.
 */
#include "platform/NameComparison.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* a;
  const char* b;
  bool same;
  const char* why;
};

// Two literals side by side keep the hex escape apart from the letter, as in "\xffa" the 'a' would
// be read as a further digit.
const NameCase kNameCases[] = {
    {"id", "ID", true, "ASCII letters fold"},
    {"Straße", "STRASSE", false, "no expansion of sharp s: lengths differ"},
    {"Ärger", "ärger", true, "letters beyond ASCII fold too"},
    {"ИМЯ", "имя", true, "Cyrillic folds"},
    {"id ", "id", false, "a trailing blank is part of the name"},
    {" id", "id", false, "a leading blank is part of the name"},
    {"", "", true, "two empty names are the same"},
    {"a", "", false, "empty differs from non-empty"},
    {"\xff" "a", "\xff" "A", true, "an invalid byte matches itself"},
    {"\xfe", "\xff", false, "different invalid bytes differ"},
    {"\xc3", "\xc3\x84", false, "a cut-short sequence is not the letter"},
};

TEST(NameComparison, FollowsTheTable) {
  for (const auto& c : kNameCases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.why << ": '" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.why << " (swapped)";
  }
}

}  // namespace
