// Rows summed from kept advances (TPlainAdvances) start exactly where a
// layout from each row's start starts them, which over a shaping chunk is
// where one layout of the whole line does, and the walk that mixes them
// with laid-out rows gives every row of such layouts.

#include "OneLayoutRows.h"
#include "WalkedLine.h"
#include "platform/textview/TPlainAdvances.h"

#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// `pattern` repeated to `bytes`, cut at a repetition's end.
std::string RepeatedTo(const std::string& pattern, std::size_t bytes) {
  std::string line;
  while (line.size() + pattern.size() <= bytes) line += pattern;
  return line;
}

std::string Utf8Of(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

// Latin-1's letters, as UTF-8 or as their single Windows-1252 bytes.
std::string Latin1Letters(bool utf8) {
  std::string letters;
  for (char32_t code = 0xC0; code <= 0xFF; ++code)
    if (code != 0xD7 && code != 0xF7) letters += utf8 ? Utf8Of(code) : std::string(1, static_cast<char>(code));
  return letters;
}

// Letters and digits in an order that meets many pairs (and so the font's kerning and ligatures).
std::string ScrambledLettersAndDigits(std::size_t bytes) {
  const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string line;
  std::uint32_t seed = 2024;
  while (line.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    line += pool[(seed >> 16) % pool.size()];
  }
  return line;
}

// `every`-th position of a letter token followed by `inserted`.
std::string LettersWith(const std::string& inserted, std::size_t every, std::size_t bytes) {
  std::string pattern;
  for (std::size_t i = 0; i < every; ++i) pattern += static_cast<char>('A' + i % 26);
  return RepeatedTo(pattern + inserted, bytes);
}

// How many of a line's rows the sum must find itself.
enum class TSummed { None, Some, AllButTheLast };

TEST(PlainAdvances, RowsSummedStartWhereOneLayoutOfTheLineStartsThem) {
  struct Row {
    std::string line;
    TSummed summed;
    const char* why;
    QFont font = QFont("Tahoma", 8);  // the pane's, as the platform resolves it
    bool needsItsFace = false;        // the row means nothing in a face that stands in for it
  };
  const Row rows[] = {
      {RepeatedTo("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdeghjkmnopqrstuvwxyz", 20'000), TSummed::AllButTheLast,
       "an ASCII token: capitals kern in pairs, K, L and k ink past their advance"},
      {RepeatedTo("0123456789abcdef", 20'000), TSummed::AllButTheLast,
       "a hex token: f, which fonts join with f, i and l, beside what it is not joined with"},
      {RepeatedTo(Latin1Letters(true), 20'000), TSummed::AllButTheLast, "Latin-1 letters in UTF-8"},
      {RepeatedTo(Latin1Letters(false), 20'000), TSummed::AllButTheLast,
       "Latin-1 letters as Windows-1252 bytes, which are not UTF-8"},
      {ScrambledLettersAndDigits(20'000), TSummed::Some,
       "letters and digits in every order: pairs that kern, pairs a font joins (fi, ff), never summed"},
      {RepeatedTo(Utf8Of(0x4E00) + Utf8Of(0x4E8C) + Utf8Of(0x4E09) + Utf8Of(0x56DB), 20'000), TSummed::None,
       "CJK, a break chance at every character: laid out"},
      {LettersWith(Utf8Of(0x0301), 173, 20'000), TSummed::Some,
       "combining marks: a row holding one is laid out, the rest summed"},
      {LettersWith(Utf8Of(0x1F600), 161, 20'000), TSummed::Some, "emoji, surrogate pairs in UTF-16"},
      {LettersWith("\t", 300, 20'000), TSummed::Some, "tabs, which stop at tab positions"},
      {LettersWith(Utf8Of(0x00AD), 200, 10'000) + LettersWith(Utf8Of(0x200B), 250, 10'000) +
           LettersWith(Utf8Of(0x200D), 150, 10'000),
       TSummed::Some, "a soft hyphen and a zero-width space, which are break chances, and a zero-width joiner"},
      {RepeatedTo("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 110'000), TSummed::AllButTheLast,
       "a token of several runs, as the pane cuts a long line"},
      {ScrambledLettersAndDigits(20'000), TSummed::AllButTheLast,
       "a script face, whose letters ink past their advance further than its least right bearing tells",
       QFont("Z003", 16), true},
  };
  for (const Row& r : rows) {
    if (r.needsItsFace) {
      const QString resolved = QFontInfo(r.font).family();  // "Z003 [urw]": with its foundry
      ASSERT_TRUE(resolved.startsWith(r.font.family())) << r.why << ": resolved to " << resolved.toStdString()
                                                        << " (scripts/install-deps.sh installs the face)";
    }
    for (const qreal width : {301.0, 512.5, 733.0}) {
      const QFont& font = r.font;
      const std::string& line = r.line;
      const std::vector<std::size_t> wanted = RowStartsLaidFromEachRow(line, font, width, 512);
      ASSERT_GT(wanted.size(), 10u) << r.why;
      // Over the first shaping chunk, the rows of one layout of the whole line.
      QString characters;
      std::vector<std::uint32_t> byteOfUnit;
      AppendShownCharacters(line.data(), line.size(), characters, &byteOfUnit);
      const std::size_t chunkEnd = byteOfUnit[std::min<std::size_t>(ShapingChunkUnits, byteOfUnit.size() - 1)];
      const std::vector<std::size_t> whole = RowStartsOfOneLayout(line.substr(0, chunkEnd), font, width);
      for (std::size_t i = 0; i + 1 < whole.size(); ++i)
        ASSERT_EQ(wanted[i], whole[i]) << r.why << ", width " << width << ": row " << i << " of one layout";

      // Summed from each row start: where a sum is given it is the next
      // row's start. A row measures only so many characters it meets, so the
      // first rows of a line of many letters may be left to layouts; the
      // second time over the line all are measured.
      TPlainAdvances advances;
      advances.Reset(font);
      std::size_t summed = 0;
      for (const int pass : {1, 2}) {
        summed = 0;
        for (std::size_t i = 0; i + 1 < wanted.size(); ++i) {
          const auto end = advances.RowEnd(line.data(), wanted[i], line.size(), width);
          if (!end) continue;
          ASSERT_EQ(*end, wanted[i + 1]) << r.why << ", width " << width << ": row " << i << ", pass " << pass;
          ++summed;
        }
      }
      EXPECT_FALSE(advances.RowEnd(line.data(), wanted.back(), line.size(), width)) << r.why << ": the last row";
      switch (r.summed) {
        case TSummed::None: EXPECT_EQ(summed, 0u) << r.why << ", width " << width; break;
        case TSummed::Some:
          EXPECT_GT(summed, 0u) << r.why << ", width " << width;
          EXPECT_LT(summed, wanted.size() - 1) << r.why << ", width " << width;
          break;
        case TSummed::AllButTheLast: EXPECT_EQ(summed, wanted.size() - 1) << r.why << ", width " << width; break;
      }

      // The walk, summing where it can and laying out elsewhere.
      TWalkedLine walked(line, font, width);
      ASSERT_TRUE(walked.Walked()) << r.why;
      EXPECT_EQ(walked.RowStarts(), wanted) << r.why << ", width " << width;
    }
  }
}

// A sum asked for at the line's end has no row to end, and reads nothing
// there: the text's block may end with the line (a block of the exact size,
// so that AddressSanitizer sees a read past it).
TEST(PlainAdvances, NothingIsSummedFromTheLineEnd) {
  const std::string token = RepeatedTo("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4096);
  const auto block = std::make_unique<char[]>(token.size());
  std::copy(token.begin(), token.end(), block.get());
  TPlainAdvances advances;
  advances.Reset(QFont("Tahoma", 8));
  EXPECT_FALSE(advances.RowEnd(block.get(), token.size(), token.size(), 301.0));
  EXPECT_TRUE(advances.RowEnd(block.get(), 0, token.size(), 301.0)) << "while from the start a row is summed";
}

}  // namespace
