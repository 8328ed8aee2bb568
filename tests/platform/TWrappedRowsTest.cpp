// The rows of long lines: they flow across the pieces a line is laid out in,
// so that every row but a line's last ends at the pane's width, as one
// layout of the whole line wraps it, and no grapheme cluster is split.

#include "OneLayoutRows.h"
#include "WalkedLine.h"
#include "platform/textview/ShownCharacters.h"
#include "platform/textview/TWrappedRows.h"
#include "platform/textview/TTextLines.h"

#include <QFont>
#include <QTextOption>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextLine>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

std::string Blocks(std::size_t characters) {
  std::string line;
  char block[16];
  for (std::size_t at = 0; line.size() < characters; at += 10) {
    std::snprintf(block, sizeof block, "%09zu|", at);
    line += block;
  }
  line.resize(characters);
  return line;
}

std::string LetterAndAccents(int letters) {
  std::string line = "a";
  for (int i = 0; i < letters; ++i) line += "e\xCC\x81";  // e and a combining acute accent
  return line;
}

std::string Token(std::size_t characters) {
  std::string line(characters, 'A');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('A' + i % 26);
  return line;
}

TEST(WrappedRows, ALongLineWrapsAsOneLayoutOfItWouldAndKeepsItsClusters) {
  struct Row {
    std::string line;
    const char* why;
  };
  const Row rows[] = {
      {Blocks(RunBytes - 100), "numbered blocks, a run's worth: no short row every piece"},
      {LetterAndAccents(1'500), "letters with combining accents: no accent cut from its letter at a piece's edge"},
      {Token(20'000), "a token with no break opportunity: rows cut anywhere, still full"},
      {std::string(30'000, ' ') + "end", "blanks, which hang at a row's end"},
  };
  const QFont font("Tahoma", 8);
  for (const qreal width : {301.0, 733.0}) {
    for (const Row& r : rows) {
      // Between two short lines, so the walk crosses line breaks too.
      const std::string text = "before\n" + r.line + "\nafter";
      TTextLines lines;
      lines.Assign(text.data(), text.size());
      TWrappedRows wrapped(lines);
      wrapped.Reset(font, width);
      const std::vector<std::size_t> wanted = RowStartsOfOneLayout(r.line, font, width);

      std::vector<std::size_t> got;
      TWrappedRows::TRow row = wrapped.RowOf(7);
      ASSERT_EQ(wrapped.Start(row), 7u);
      do {
        if (wrapped.Start(row) >= 7 + r.line.size() + 1) break;  // the line after
        got.push_back(wrapped.Start(row) - 7);
      } while (wrapped.Next(row));
      ASSERT_EQ(got.size(), wanted.size()) << r.why << " at width " << width;
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], wanted[i]) << r.why << " at width " << width << ": row " << i;

      // Each row start is a cluster's start in the whole line.
      QString characters;
      std::vector<std::uint32_t> byteOfUnit;
      AppendShownCharacters(r.line.data(), r.line.size(), characters, &byteOfUnit);
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, characters);
      for (const std::size_t start : got) {
        const auto unit = std::lower_bound(byteOfUnit.begin(), byteOfUnit.end(), start) - byteOfUnit.begin();
        clusters.setPosition(unit);
        EXPECT_TRUE(clusters.isAtBoundary()) << r.why << ": a row starts inside a cluster at byte " << start;
      }

      // Walking back up meets the same rows, and every offset finds its row.
      std::vector<std::size_t> back;
      row = wrapped.RowOf(7 + r.line.size());
      do back.push_back(wrapped.Start(row) - 7);
      while (wrapped.Previous(row) && wrapped.Start(row) >= 7);
      ASSERT_EQ(std::vector<std::size_t>(back.rbegin(), back.rend()), got) << r.why << " at width " << width;
      for (std::size_t i = 0; i < got.size(); i += 7) {
        const std::size_t end = i + 1 < got.size() ? got[i + 1] : r.line.size();
        for (const std::size_t at : {got[i], (got[i] + end) / 2})
          EXPECT_EQ(wrapped.Start(wrapped.RowOf(7 + at)), 7 + got[i]) << r.why << ": the row of byte " << at;
      }
    }
  }
}

std::string Words(std::size_t characters) {
  std::string line;
  std::uint32_t seed = 12345;
  while (line.size() < characters) {
    seed = seed * 1103515245u + 12345u;
    line += std::string(1 + (seed >> 16) % 11, static_cast<char>('a' + (seed >> 8) % 26)) + " ";
  }
  line.resize(characters);
  return line;
}

// Before the walk over a line's rows has reached them (TRowSegments::Refine),
// runs start at a guess: every row is as wide as a layout from its own start
// makes it, but where a run starts afresh (a piece or so after every RunBytes
// from the line's start, and EndRunBytes before its end), and there only when
// rows wrapped from different starts have not met; the walk up meets the same
// rows.
TEST(WrappedRows, ALineOfSeveralRunsEndsRowsShortOnlyWhereARunStarts) {
  struct Row {
    std::string line;
    const char* why;
  };
  const Row rows[] = {
      {Words(200'000), "words of many lengths, where rows from two starts often meet"},
      {Blocks(200'000), "numbered blocks all of one width: rows from two starts never meet"},
      {Token(100'000), "a token without a break"},
  };
  const QFont font("Tahoma", 8);
  for (const Row& r : rows)
  for (const qreal width : {301.0, 733.0}) {
    const std::string& line = r.line;
    const std::string text = line + "\nafter";
    std::vector<std::size_t> runStarts = {line.size() - EndRunBytes};
    for (std::size_t at = RunBytes; at < line.size(); at += RunBytes) runStarts.push_back(at);
    const auto atRunStart = [&](std::size_t at) {
      return std::any_of(runStarts.begin(), runStarts.end(),
                         [&](std::size_t s) { return at >= s && at <= s + 2 * PieceBytes; });
    };
    TTextLines lines;
    lines.Assign(text.data(), text.size());
    TWrappedRows wrapped(lines);
    wrapped.Reset(font, width);
    std::vector<std::size_t> starts;
    TWrappedRows::TRow row = wrapped.RowOf(0);
    do starts.push_back(wrapped.Start(row));
    while (wrapped.Next(row) && wrapped.Start(row) < line.size() + 1);
    std::size_t shortRows = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      const std::size_t next = starts[i + 1];
      if (FirstRowEnd(line, starts[i], next - starts[i], font, width) == next) continue;
      ++shortRows;
      EXPECT_TRUE(atRunStart(next)) << r.why << ", width " << width << ": row " << i << " ends short at byte " << next;
    }
    EXPECT_LE(shortRows, runStarts.size()) << r.why << ", width " << width;
    std::vector<std::size_t> back;
    row = wrapped.RowOf(line.size());
    do back.push_back(wrapped.Start(row));
    while (wrapped.Previous(row));
    EXPECT_EQ(std::vector<std::size_t>(back.rbegin(), back.rend()), starts) << r.why << ", width " << width;
  }
}

// Once the walk has reached them, lines of many runs wrap exactly: no row
// ends short but a line's last, rows where one layout of the whole line has
// them, no cluster split where runs or pieces join, the same rows walking up
// as down. The walk goes a step at a time, as the view's slices do, and its
// steps are bounded by the line's pieces.
TEST(WrappedRows, OnceWalkedALineOfManyRunsWrapsExactly) {
  struct Row {
    std::string line;
    bool wholeLayout;  // compare with one layout of the whole line (slow without break chances)
    const char* why;
  };
  const Row rows[] = {
      {Blocks(200'000), true, "numbered blocks all of one width"},
      {Words(200'000), true, "words of many lengths"},
      {Token(100'000), false, "a token without a break chance"},
      {LetterAndAccents(40'000), false, "a letter and 40,000 accented letters"},
  };
  const QFont font("Tahoma", 8);
  for (const Row& r : rows)
    for (const qreal width : {301.0, 733.0}) {
      const std::string& line = r.line;
      constexpr std::size_t at = TWalkedLine::LineStart;
      TWalkedLine walked(line, font, width);
      TWrappedRows& wrapped = walked.Rows;
      ASSERT_TRUE(walked.RefinedAtFirst) << r.why;
      ASSERT_FALSE(wrapped.Refining()) << r.why << ": the walk took more than its bound of steps";

      const std::vector<std::size_t> starts = walked.RowStarts();
      TWrappedRows::TRow row;
      for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const std::size_t next = starts[i + 1];
        ASSERT_EQ(FirstRowEnd(line, starts[i], next - starts[i], font, width), next)
            << r.why << ", width " << width << ": row " << i << " ends short at byte " << next;
      }
      if (r.wholeLayout) {
        ASSERT_EQ(starts, RowStartsOfOneLayout(line, font, width)) << r.why << ", width " << width;
      }

      QString characters;
      std::vector<std::uint32_t> byteOfUnit;
      AppendShownCharacters(line.data(), line.size(), characters, &byteOfUnit);
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, characters);
      for (const std::size_t start : starts) {
        clusters.setPosition(std::lower_bound(byteOfUnit.begin(), byteOfUnit.end(), start) - byteOfUnit.begin());
        ASSERT_TRUE(clusters.isAtBoundary()) << r.why << ": a row starts inside a cluster at byte " << start;
      }

      std::vector<std::size_t> back;
      row = wrapped.RowOf(at + line.size());
      do back.push_back(wrapped.Start(row) - at);
      while (wrapped.Previous(row) && wrapped.Start(row) >= at);
      EXPECT_EQ(std::vector<std::size_t>(back.rbegin(), back.rend()), starts) << r.why << ", width " << width;
      for (std::size_t i = 0; i < starts.size(); i += 13) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
        for (const std::size_t inside : {starts[i], (starts[i] + end) / 2})
          EXPECT_EQ(wrapped.Start(wrapped.RowOf(at + inside)), at + starts[i]) << r.why << ": the row of byte " << inside;
      }
    }
}

}  // namespace
