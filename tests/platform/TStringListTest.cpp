/*
 * Checks an ordered list of text lines that can also be read as name=value pairs.
 */
#include "platform/TStringList.h"

#include <gtest/gtest.h>

namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

TEST(TStringList, NamesAndValuesSplitAtTheFirstEquals) {
  // A line without an equals sign yields neither name nor value, unlike "k=", which has a name and
  // an empty value.
  const TStringList list = Lines({"a=b=c", "bare", "=v", "k="});
  EXPECT_EQ(list.Names(0), "a");
  EXPECT_EQ(list.ValueFromIndex(0), "b=c");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "v");
  EXPECT_EQ(list.ValueFromIndex(3), "");
}

TEST(TStringList, LookupFindsTheTopmostNamedLineAndSkipsBareNames) {
  const TStringList list = Lines({"id", "ID=1", "id=2"});
  EXPECT_EQ(list.IndexOfName("id"), 1) << "a bare name line is never found";
  EXPECT_EQ(list.Values("Id"), "1") << "case ignored, topmost wins";
  EXPECT_EQ(list.IndexOfName("id "), -1) << "nothing trimmed";
  EXPECT_EQ(list.Values("missing"), "");
}

TEST(TStringList, KeepsOrderAndDuplicates) {
  TStringList list = Lines({"b=1", "a=1"});
  list.AddStrings(Lines({"b=1"}));
  // The list is now z, b=1, a=1, b=1; deleting index 1 leaves indexes 0 to 2, so index 3 is just
  // past the end.
  list.Insert(0, "z");
  list.Delete(1);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"z", "a=1", "b=1"}));
  EXPECT_THROW(list.Delete(3), std::out_of_range);
}

}  // namespace
