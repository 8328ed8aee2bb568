// The search over a text view's bytes: what matches (shown characters,
// Windows-1252 bytes, letter case in every cased script, line breaks), the
// moves' edges, the count, and texts and needles at the limits.

#include "platform/textview/ShownCharacters.h"
#include "find/ShownTextSearch.h"
#include "find/TPairAnchor.h"

#include <QChar>
#include <QList>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

void PrintTo(const TTextMatch& m, std::ostream* out) { *out << "[" << m.Start << ", " << m.End << ")"; }

namespace {

std::vector<TTextMatch> AllMatches(const std::string& text, const TShownTextNeedle& needle) {
  std::vector<TTextMatch> all;
  for (std::size_t from = 0;;) {
    const auto m = FindFirstMatch(text.data(), text.size(), needle, from, text.size());
    if (!m) return all;
    all.push_back(*m);
    from = m->Start + 1;
  }
}

// The same by brute force: decode the whole text and compare at every character start.
std::vector<TTextMatch> ReferenceMatches(const std::string& text, const QString& needle, bool matchCase) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<std::pair<std::size_t, char32_t>> shown;  // start, code point
  for (std::size_t at = 0; at < text.size();) {
    const TShownCharacter c = DecodeShownCharacter(b + at, text.size() - at);
    shown.emplace_back(at, c.CodePoint);
    at += c.Length;
  }
  const auto fold = [matchCase](char32_t c) { return matchCase ? c : QChar::toCaseFolded(c); };
  std::vector<char32_t> wanted;
  QString uniform = needle;
  uniform.replace(u"\r\n"_qs, u"\n"_qs);
  for (uint c : uniform.toUcs4()) wanted.push_back(fold(c));
  std::vector<TTextMatch> all;
  if (wanted.empty()) return all;
  for (std::size_t i = 0; i + wanted.size() <= shown.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < wanted.size() && same; ++k) same = fold(shown[i + k].second) == wanted[k];
    if (!same) continue;
    const std::size_t end = i + wanted.size() < shown.size() ? shown[i + wanted.size()].first : text.size();
    all.push_back({shown[i].first, end});
  }
  return all;
}

std::size_t Count(const std::string& text, const TShownTextNeedle& needle) {
  return CountMatches(text.data(), text.size(), needle, 0, nullptr).Total;
}

TEST(ShownTextSearch, WhatMatchesTable) {
  struct Row {
    std::string text;
    QString needle;
    bool matchCase;
    std::vector<TTextMatch> wanted;
    const char* why;
  };
  const Row rows[] = {
      {"Hello hello", u"hello"_qs, false, {{0, 5}, {6, 11}}, "case ignored by default"},
      {"Hello hello", u"hello"_qs, true, {{6, 11}}, "Match case"},
      {"Gr\xfc\xdf und Gr\xc3\xbc\xc3\x9f", u"GRÜ"_qs, false, {{0, 3}, {9, 13}},
       "ü as its Windows-1252 byte and as UTF-8 both match"},
      {"\x80 and \xe2\x82\xac", u"€"_qs, false, {{0, 1}, {6, 9}}, "a Windows-1252 byte of 80-9F shows as its character"},
      {"\xc3\xbc", u"¼"_qs, false, {}, "BC inside a UTF-8 sequence is no character of its own"},
      {"\xbc", u"¼"_qs, false, {{0, 1}}, "a lone BC is ¼"},
      {"\xc3", u"Ã"_qs, false, {{0, 1}}, "a lead byte without its continuation is its Windows-1252 character"},
      {"\xd0\x9c\xd0\xb8\xd1\x80 \xd0\xbc\xd0\xb8\xd1\x80", u"мир"_qs, false, {{0, 6}, {7, 13}}, "Cyrillic has case"},
      {"\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1", u"σοφία"_qs, false, {{0, 10}}, "Greek has case"},
      {"Kelvin \xe2\x84\xaa", u"k"_qs, false, {{0, 1}, {7, 10}}, "the Kelvin sign folds to k"},
      {"\xc5\xbf", u"S"_qs, false, {{0, 2}}, "the long s folds to s"},
      {"ab\ncd", u"b\ncd"_qs, false, {{1, 5}}, "a match across a line break"},
      {"ab\ncd", u"b\r\ncd"_qs, false, {{1, 5}}, "the needle's CR LF is the LF held"},
      {"aaaa", u"aa"_qs, false, {{0, 2}, {1, 3}, {2, 4}}, "overlapping matches each count"},
      {"abc", u"abcd"_qs, false, {}, "a needle longer than the text"},
      {"abc", QString(), false, {}, "an empty needle finds nothing"},
      {"x\x81y", u"\ufffd"_qs, false, {{1, 2}}, "an undefined byte shows as U+FFFD and matches it"},
      {"1\xe4\xb8\xad\xe6\x96\x87", u"中文"_qs, false, {{1, 7}}, "a script without case"},
      {"\xf0\x90\x90\x80", u"\U00010428"_qs, false, {{0, 4}}, "Deseret: case outside the first plane"},
  };
  for (const Row& r : rows) {
    const TShownTextNeedle needle(r.needle, r.matchCase);
    EXPECT_EQ(AllMatches(r.text, needle), r.wanted) << r.why;
    EXPECT_EQ(Count(r.text, needle), r.wanted.size()) << r.why;
    EXPECT_EQ(ReferenceMatches(r.text, r.needle, r.matchCase), r.wanted) << r.why << " (reference)";
  }
}

// Random texts over an alphabet of ASCII, UTF-8, Windows-1252 bytes and
// breaks, against the brute-force reference, forwards and backwards.
TEST(ShownTextSearch, AgreesWithDecodingEverything) {
  const std::vector<std::string> pieces = {"a", "A", "b", "\n", "\xc3\xbc", "\xfc", "\xdc", "\xc3", "\xbc",
                                           "\xe2\x84\xaa", "k", "K", "\xd0\x9c", "\xd0\xbc", "\x80", " "};
  const std::vector<QString> needles = {u"a"_qs, u"ab"_qs, u"ü"_qs, u"üa"_qs, u"k"_qs, u"Ka"_qs, u"м"_qs,
                                        u"a\nb"_qs, u"€ü"_qs, u"Ã¼"_qs, u"aaa"_qs};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    for (const QString& n : needles) {
      for (bool matchCase : {false, true}) {
        const TShownTextNeedle needle(n, matchCase);
        const auto wanted = ReferenceMatches(text, n, matchCase);
        ASSERT_EQ(AllMatches(text, needle), wanted) << "round " << round;
        // Backwards: each match's predecessor is the one before it.
        std::optional<TTextMatch> last = FindLastMatch(text.data(), text.size(), needle, 0, text.size());
        ASSERT_EQ(last.has_value(), !wanted.empty());
        if (last) {
          ASSERT_EQ(*last, wanted.back());
        }
        for (std::size_t i = 1; i < wanted.size(); ++i)
          ASSERT_EQ(FindLastMatch(text.data(), text.size(), needle, 0, wanted[i].Start), wanted[i - 1]);
        const TMatchCount count =
            CountMatches(text.data(), text.size(), needle, wanted.empty() ? 0 : wanted.back().Start, nullptr);
        ASSERT_EQ(count.Total, wanted.size());
        ASSERT_EQ(count.Before, wanted.empty() ? 0 : wanted.size() - 1);
      }
    }
  }
}

// A text large enough to be split over threads: matches at the edges of
// the parts, wherever those fall, are found once each and in order.
TEST(ShownTextSearch, LargeTextSplitOverThreads) {
  const std::size_t size = std::size_t{40} << 20;
  std::string text(size, 'x');
  std::vector<std::size_t> starts;
  for (std::size_t at = 5; at + 8 < size; at += (std::size_t{1} << 20) * 3 + 12345) starts.push_back(at);
  starts.push_back(size - 6);
  for (std::size_t at : starts) text.replace(at, 6, "NEEDLE");
  const TShownTextNeedle needle(u"needle"_qs, false);
  EXPECT_EQ(AllMatches(text, needle).size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const auto next = FindFirstMatch(text.data(), size, needle, i == 0 ? 0 : starts[i - 1] + 1, size);
    ASSERT_TRUE(next) << i;
    EXPECT_EQ(next->Start, starts[i]);
    const auto previous = FindLastMatch(text.data(), size, needle, 0, starts[i] + 1);
    ASSERT_TRUE(previous) << i;
    EXPECT_EQ(previous->Start, starts[i]);
  }
  const TMatchCount count = CountMatches(text.data(), size, needle, starts[3], nullptr);
  EXPECT_EQ(count.Total, starts.size());
  EXPECT_EQ(count.Before, 3u);
  EXPECT_FALSE(FindFirstMatch(text.data(), size, TShownTextNeedle(u"needles"_qs, false), 0, size));
}

TEST(ShownTextSearch, NeedlesAndTextsAtTheLimits) {
  // A text of matches: the first is at once, and a needle one longer finds none.
  const std::string as(std::size_t{16} << 20, 'a');
  const TShownTextNeedle pair(u"aa"_qs, false);
  EXPECT_EQ(FindFirstMatch(as.data(), as.size(), pair, 12345, as.size()), (TTextMatch{12345, 12347}));
  EXPECT_EQ(FindLastMatch(as.data(), as.size(), pair, 0, as.size()), (TTextMatch{as.size() - 2, as.size()}));
  EXPECT_EQ(Count(as, pair), as.size() - 1);
  EXPECT_FALSE(FindFirstMatch(as.data(), as.size(), TShownTextNeedle(u"aab"_qs, false), 0, as.size()));
  // A needle of a million characters: longer than a short text, and found in a long one.
  const QString million(1000000, u'a');
  const TShownTextNeedle huge(million, false);
  EXPECT_FALSE(FindFirstMatch("aaa", 3, huge, 0, 3));
  EXPECT_EQ(FindFirstMatch(as.data(), as.size(), huge, 7, as.size()), (TTextMatch{7, 1000007}));
  const QString hugeOther = QString(999999, u'a') + u'b';
  EXPECT_FALSE(FindFirstMatch(as.data(), as.size(), TShownTextNeedle(hugeOther, false), 0, as.size()));
  // A count told to stop says so.
  std::atomic<int> polls{0};
  const TMatchCount stopped = CountMatches(as.data(), as.size(), pair, 0, [&] { return ++polls > 1; });
  EXPECT_FALSE(stopped.Complete);
}

// Needles of one and two bytes, the pair's forms where case is ignored and
// where a character has a Windows-1252 byte, each at the very start and the
// very end of texts of every length up to a few vector blocks (so that each
// match falls in the vector loop, at its edges and in the byte-at-a-time tail).
TEST(ShownTextSearch, PairAnchorsAtTheEdgesTable) {
  struct Row {
    QString needle;
    bool matchCase;
    std::string filler;  // what the text is made of between the matches
    std::string form;    // a form of the needle placed at the start and the end
    const char* why;
  };
  const Row rows[] = {
      {u"a"_qs, true, "b", "a", "one byte: the pair is one byte twice, and a pass is a match"},
      {u"a"_qs, false, "b", "A", "one letter, case ignored: two bytes under one mask"},
      {u"ab"_qs, false, "ba", "aB", "two ASCII letters: a count counts bits"},
      {u"aa"_qs, true, "ab", "aa", "a pair of one repeated byte"},
      {u"м"_qs, true, "\xd0\xb8", "\xd0\xbc", "one Cyrillic letter: lead and continuation byte"},
      {u"мир"_qs, false, "\xd0\xbc\xd0\xb8 ", "\xd0\x9c\xd0\x98\xd0\xa0", "Cyrillic, case ignored: the leads differ (D1 80, D0 A0)"},
      {u"ü"_qs, false, "u", "\xdc", "a Windows-1252 byte among the UTF-8 forms: pairs by nibble lookup"},
      {u"über"_qs, false, "ber \xc3\xbc", "\xc3\x9c" "BER", "a character of forms of unequal length before the pair"},
      {u"üq"_qs, false, "u", "\xc3\x9c" "Q", "no pair reaches past a character whose forms differ in length"},
      {u"k"_qs, false, "x", "\xe2\x84\xaa", "the Kelvin sign: a three-byte form of a one-byte letter"},
      {u"中文"_qs, true, "\xe4\xb8\x96", "\xe4\xb8\xad\xe6\x96\x87", "CJK: a common lead byte E4"},
      {u"€"_qs, true, "e", "\x80", "the Windows-1252 byte of a three-byte character"},
  };
  for (const Row& r : rows) {
    const TShownTextNeedle needle(r.needle, r.matchCase);
    for (std::size_t fill = 0; fill < 130; ++fill) {
      std::string text = r.form;
      while (text.size() < fill + r.form.size()) text += r.filler;
      text += r.form;
      const auto wanted = ReferenceMatches(text, r.needle, r.matchCase);
      ASSERT_FALSE(wanted.empty()) << r.why;
      ASSERT_EQ(AllMatches(text, needle), wanted) << r.why << ", filler of " << fill;
      ASSERT_EQ(FindLastMatch(text.data(), text.size(), needle, 0, text.size()), wanted.back()) << r.why;
      const TMatchCount count = CountMatches(text.data(), text.size(), needle, wanted.back().Start, nullptr);
      ASSERT_EQ(count.Total, wanted.size()) << r.why << ", filler of " << fill;
      ASSERT_EQ(count.Before, wanted.size() - 1) << r.why;
    }
  }
}

// Which pair the anchor takes, given how common each byte is.
TEST(ShownTextSearch, PairAnchorChoiceTable) {
  struct Row {
    QString needle;
    bool matchCase;
    std::string rare;    // bytes made rare in the frequencies, all others common
    std::string common;  // bytes made very common, never both of a pair
    bool wantedHasRare;  // every pair holds a rare byte
    std::size_t pairs;
    bool masked, passIsMatch;
    const char* why;
  };
  const Row rows[] = {
      {u"abc"_qs, true, "b", "ac", true, 1, true, false, "the rare byte in the middle"},
      {u"мир"_qs, true, "\xbc\xb8\x80", "\xd0\xd1", true, 1, true, false,
       "Cyrillic: continuation bytes, not the lead bytes that fill every other place"},
      {u"мир"_qs, false, "\xbc\x9c\xb8\x98\x80\xa0", "\xd0\xd1", true, 4, true, false,
       "Cyrillic, case ignored: the two cases' bytes differ in one bit, one compare each"},
      {u"k"_qs, false, "", "", false, 3, false, false, "k, K and the Kelvin sign's first byte: three pairs at once"},
      {u"ü"_qs, false, "", "", false, 3, false, false, "C3 and the Windows-1252 bytes FC and DC"},
      {u"a"_qs, true, "", "", false, 1, true, true, "one ASCII byte: each pass a match"},
      {u"Ab"_qs, false, "", "", false, 4, true, true, "two letters, either case: each pass a match"},
      {QString(200, u'a') + u"q"_qs, true, "q", "a", true, 1, true, false,
       "a long needle rare only at its end is anchored there"},
  };
  for (const Row& r : rows) {
    TByteFrequency frequency;
    frequency.fill(1.0 / 256);
    for (char c : r.rare) frequency[static_cast<unsigned char>(c)] = 1e-6;
    for (char c : r.common) frequency[static_cast<unsigned char>(c)] = 0.3;
    const TShownTextNeedle needle(r.needle, r.matchCase);
    const TPairAnchor anchor(needle, frequency);
    EXPECT_EQ(anchor.Pairs().size(), r.pairs) << r.why;
    EXPECT_EQ(anchor.IsMasked(), r.masked) << r.why;
    EXPECT_EQ(anchor.PassIsMatch(), r.passIsMatch) << r.why;
    for (const TPairAnchor::TPair& pair : anchor.Pairs()) {
      const bool rare = r.rare.find(static_cast<char>(pair.First)) != std::string::npos ||
                        r.rare.find(static_cast<char>(pair.Second)) != std::string::npos;
      const bool common = r.common.find(static_cast<char>(pair.First)) != std::string::npos &&
                          r.common.find(static_cast<char>(pair.Second)) != std::string::npos;
      EXPECT_TRUE(rare || !r.wantedHasRare) << r.why;
      EXPECT_FALSE(common) << r.why;
    }
  }
}

// Texts of nothing but matches, large enough to be split over threads and
// steps: wherever a part or a step ends, it cuts through a match, and the
// anchor's place may be past the cut while the match starts before it.
TEST(ShownTextSearch, MatchesCutByEveryPartTable) {
  struct Row {
    std::string unit;  // the text is this, repeated
    QString needle;
    bool matchCase;
    std::size_t matchesPerUnit;
    const char* why;
  };
  const Row rows[] = {
      {"\xd0\xbc\xd0\xb8\xd1\x80", u"мир"_qs, true, 1, "Cyrillic: the pair past the match's first character"},
      {"\xd0\xbc\xd0\xb8\xd1\x80\xd0\x9c\xd0\x98\xd0\xa0", u"мир"_qs, false, 2, "both cases, case ignored"},
      {"\xfc" "ber\xc3\x9c" "BER", u"über"_qs, false, 2, "Windows-1252 and UTF-8 forms of unequal length"},
      {"abcabd", u"ab"_qs, true, 2, "two ASCII bytes, counted as bits"},
  };
  const std::size_t size = std::size_t{24} << 20;
  for (const Row& r : rows) {
    std::string text;
    text.reserve(size + r.unit.size());
    while (text.size() < size) text += r.unit;
    const TShownTextNeedle needle(r.needle, r.matchCase);
    const std::size_t units = text.size() / r.unit.size();
    const TMatchCount count = CountMatches(text.data(), text.size(), needle, text.size() / 2, nullptr);
    EXPECT_EQ(count.Total, units * r.matchesPerUnit) << r.why;
    // From far off, so the search goes to threads and steps, to the last unit.
    const std::size_t lastUnit = (units - 1) * r.unit.size();
    const auto first = FindFirstMatch(text.data(), text.size(), needle, lastUnit, text.size());
    ASSERT_TRUE(first) << r.why;
    EXPECT_EQ(first->Start, lastUnit) << r.why;
    // The last match before each megabyte's end, and the first after it.
    for (std::size_t at = std::size_t{1} << 20; at + r.unit.size() < text.size(); at += std::size_t{1} << 20) {
      const auto next = FindFirstMatch(text.data(), text.size(), needle, at, text.size());
      const auto previous = FindLastMatch(text.data(), text.size(), needle, 0, at);
      ASSERT_TRUE(next && previous) << r.why << " at " << at;
      EXPECT_GE(next->Start, at) << r.why;
      EXPECT_LT(next->Start - at, r.unit.size()) << r.why;
      EXPECT_LT(previous->Start, at) << r.why;
      EXPECT_LE(at - previous->Start, r.unit.size()) << r.why;
    }
  }
}

// The marks for a view: the matches that overlap its range.
TEST(ShownTextSearch, MatchesOverlappingTable) {
  struct Row {
    std::size_t from, to, limit;
    std::vector<TTextMatch> wanted;
    const char* why;
  };
  // Heap bytes of the text's own size, so a read past its end is one the sanitizers see.
  const std::string source = "one \xd0\xbc\xd0\xb8\xd1\x80 two \xd0\x9c\xd0\x98\xd0\xa0";
  const std::unique_ptr<char[]> text(new char[source.size()]);
  std::copy(source.begin(), source.end(), text.get());
  const TShownTextNeedle needle(u"мир"_qs, false);
  const Row rows[] = {
      {0, source.size(), 10, {{4, 10}, {15, 21}}, "the whole text"},
      {0, source.size() + 4096, 10, {{4, 10}, {15, 21}}, "a view taller than its text asks past its end"},
      {6, 8, 10, {{4, 10}}, "a match that starts before the range and reaches into it"},
      {0, source.size(), 1, {{4, 10}}, "no more than the limit"},
      {10, 15, 10, {}, "between the matches"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MatchesOverlapping(text.get(), source.size(), needle, r.from, r.to, r.limit), r.wanted) << r.why;
}

TEST(ShownTextSearch, CharacterStarts) {
  const std::string text = "a\xc3\xbc\xbc\xe2\x82";
  const std::vector<bool> wanted = {true, true, false, true, true, true};
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(IsShownCharacterStart(text.data(), text.size(), i), wanted[i]) << i;
  EXPECT_EQ(PreviousShownCharacterStart(text.data(), text.size(), 3), 1u);
  EXPECT_EQ(PreviousShownCharacterStart(text.data(), text.size(), 4), 3u);
}

}  // namespace
