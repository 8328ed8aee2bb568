// The memo and the parts it is made of: the held text and its line index,
// the characters shown for bytes, the pieces of long lines, and the view:
// selection, copy, keys, scrolling and what a screen reader gets.

#include "OneLayoutRows.h"
#include "PlainLines.h"
#include "platform/textview/HeldText.h"
#include "platform/textview/ShownCharacters.h"
#include "platform/textview/TShownUnitIndex.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TSelectionMimeData.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TWrappedRows.h"
#include "platform/textview/TextSegments.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace {

// Each row goes through SetText and comes back through Text, which gives CR LF for a break however
// it came in. The rows pin down how neighbouring CR and LF pair up: only a CR directly followed by
// an LF is one break, so "a\r\r\nb" gives two, the first CR alone and then the pair.
TEST(Memo, LineBreaksMadeUniform) {
  struct Row {
    std::string in, wanted;
    const char* why;
  };
  // The rows with a zero byte pass the length explicitly: a std::string built from the bare
  // literal would already end at the zero, and the memo would never be given the bytes after it.
  // In "a\r\0\nb" the LF behind the zero must not be paired with the CR before it.
  const Row rows[] = {
      {"a\r\nb", "a\r\nb", "CR LF kept"},
      {"a\nb", "a\r\nb", "lone LF"},
      {"a\rb", "a\r\nb", "lone CR"},
      {"a\n\rb", "a\r\n\r\nb", "LF CR is two breaks"},
      {"a\r\r\nb", "a\r\n\r\nb", "CR CR LF is two breaks"},
      {"\r", "\r\n", "CR at the very end"},
      {std::string("ab\0cd", 5), "ab", "the text ends at its first zero byte"},
      {std::string("a\r\0\nb", 5), "a\r\n", "a CR just before the zero"},
  };
  for (const Row& r : rows) {
    // A new memo for each row, so that no row can pass on state left by the one before.
    TMemo memo;
    memo.SetText(r.in);
    EXPECT_EQ(memo.Text(), r.wanted) << r.why;
  }
}

TEST(Memo, SameTextKeepsTheSelectionAndANewOneResetsIt) {
  TMemo memo;
  memo.SetText("line1\r\nline2");
  memo.SelectAll();
  memo.SetText("line1\r\nline2");  // the same bytes again
  EXPECT_TRUE(memo.HasSelection());
  memo.SetText("line1\nline2");  // the same text once breaks are CR LF, as Text() gives it
  EXPECT_TRUE(memo.HasSelection());
  EXPECT_EQ(memo.Lines().Size(), 12u) << "the bytes held stay, with the selection over them";
  const std::string loneCr = "line1\rline2";
  memo.SetText(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(loneCr.data()), loneCr.size()}));
  EXPECT_TRUE(memo.HasSelection()) << "shared, with a lone CR: the same text too";
  memo.SetText("line1\rline2\r");  // a break more at the end: a new text
  EXPECT_FALSE(memo.HasSelection());
  memo.SelectAll();
  memo.SetText(std::string("line1\nline2\0", 12));  // a zero byte: never the text held
  EXPECT_FALSE(memo.HasSelection());
  memo.SelectAll();
  memo.SetText("line1\nline");  // a prefix of the text held
  EXPECT_FALSE(memo.HasSelection());
  EXPECT_EQ(memo.CaretPosition(), 0u);
}

// Rows over several 4 KiB blocks, ended by CR LF, and the same rows ended by LF.
std::pair<std::string, std::string> RowsOverBlocks() {
  std::string lines;
  for (int line = 0; lines.size() < 3 * 4096 + 100; ++line) lines += "row " + std::to_string(line) + "\r\n";
  std::string lfLines;
  for (const char c : lines)
    if (c != '\r') lfLines += c;
  return {lines, lfLines};
}

// The same comparison over texts of several 4 KiB blocks, which it
// compares a block at a time: a difference in any block, or at the very
// end, is a new text; the same lines with other breaks are not.
TEST(Memo, SameLongTextIsFoundInEveryBlock) {
  const auto [lines, lfLines] = RowsOverBlocks();
  const auto changedAt = [&](std::size_t at) {
    std::string changed = lines;
    changed[at] = changed[at] == 'x' ? 'y' : 'x';
    return changed;
  };
  struct Row {
    std::string next;
    bool same;
    const char* why;
  };
  const Row rows[] = {
      {lines, true, "the same bytes"},
      {lfLines, true, "the same lines with LF breaks, a break apart in each block"},
      {changedAt(2 * 4096 + 7), false, "a byte changed in the third block"},
      {changedAt(lines.size() - 3), false, "a byte changed in the tail after the last whole block"},
      {lines + "x", false, "one byte more"},
  };
  for (const Row& r : rows) {
    TMemo memo;
    memo.SetText(lines);
    memo.SelectAll();
    memo.SetText(r.next);
    EXPECT_EQ(memo.HasSelection(), r.same) << r.why;
  }
}

// The same reply again in a block of its own (posted twice): the pane
// moves to the new block and lets the old one go, even while its selection
// is the primary selection, and keeps the selection. The same lines with
// other breaks are other bytes, which it keeps as they were.
TEST(Memo, TheSameBytesInABlockOfTheirOwnAreHeldOnce) {
  const auto [lines, lfLines] = RowsOverBlocks();
  const auto blockOf = [](const std::string& text, std::weak_ptr<const std::string>& watch) {
    auto owner = std::make_shared<const std::string>(text);
    watch = owner;
    return TSharedBytes(owner, {reinterpret_cast<const std::uint8_t*>(owner->data()), owner->size()});
  };
  struct Row {
    const std::string* next;
    bool firstGoes;
    const char* why;
  };
  const Row rows[] = {
      {&lines, true, "the very bytes: held once, in the new block"},
      {&lfLines, false, "the same lines with LF breaks: the bytes shown stay"},
  };
  for (const Row& r : rows) {
    std::weak_ptr<const std::string> first, second;
    TMemo memo;
    memo.SetText(blockOf(lines, first));
    memo.SelectAll();
    memo.SetText(blockOf(*r.next, second));
    EXPECT_TRUE(memo.HasSelection()) << r.why;
    EXPECT_EQ(first.expired(), r.firstGoes) << r.why;
    EXPECT_EQ(second.expired(), !r.firstGoes) << r.why;
    EXPECT_EQ(memo.CopiedText(), QString::fromStdString(lfLines)) << r.why;
  }
}

// Line starts and ends through the index against a plain scan, on texts
// whose lines and breaks (CR LF, lone CR, lone LF, LF CR) cross the index's
// blocks in every way, held shared and copied.
TEST(TextLinesIndex, AgreesWithAPlainScan) {
  std::mt19937 random(7);
  const auto text = [&](std::size_t size, int breakOneIn) {
    std::string s(size, 'x');
    constexpr char Breaks[] = {'\n', '\r', '\r', '\n'};  // with neighbours: CR LF, LF CR, lone ones
    for (char& c : s)
      if (static_cast<int>(random() % static_cast<unsigned>(breakOneIn)) == 0) c = Breaks[random() % 4];
    return s;
  };
  const std::string block(TTextLines::BlockBytes - 1, 'y');
  struct Row {
    std::string bytes;
    const char* why;
  };
  const Row rows[] = {
      {"", "empty"},
      {"\n", "one break"},
      {"\r", "a lone CR, the text's last byte"},
      {"\r\n", "one CR LF"},
      {"\n\r", "LF CR: two breaks"},
      {"a\r\rb\n\nc\r\n\r\nd", "breaks of every kind in a row"},
      {text(3 * TTextLines::BlockBytes, 40), "short lines"},
      {text(3 * TTextLines::BlockBytes, 2), "breaks most bytes"},
      {text(40 * TTextLines::BlockBytes, 30000), "lines of several blocks"},
      {text(5 * TTextLines::BlockBytes, 1 << 30), "one line over blocks"},
      {std::string(2 * TTextLines::BlockBytes, '\n'), "breaks only"},
      {block + "\n" + std::string(TTextLines::BlockBytes, 'z'), "a break ending a block"},
      {block + "\r\n" + std::string(TTextLines::BlockBytes, 'z'), "a CR LF across a block's edge"},
      {block + "\r" + std::string(TTextLines::BlockBytes, 'z') + "\r\n", "a lone CR ending a block"},
      {block + "\r\n" + std::string(3 * TTextLines::BlockBytes, 'z'), "a CR LF across an edge, blocks without breaks after"},
      {"a\r\n" + std::string(3 * TTextLines::BlockBytes - 4, 'z') + "\r\nb", "blocks without breaks, then a CR LF across an edge"},
  };
  for (const Row& r : rows) {
    const std::vector<TPlainLine> plain = PlainLines(r.bytes);
    TTextLines copied, shared;
    copied.Assign(r.bytes.data(), r.bytes.size());
    shared.Assign(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.bytes.size()}));
    for (const TTextLines* lines : {&copied, &shared}) {
      const std::string way = lines == &copied ? ", copied" : ", shared";
      ASSERT_EQ(std::string(lines->Data() ? lines->Data() : "", lines->Size()), r.bytes) << r.why << way;
      EXPECT_EQ(lines->LineCount(), plain.size()) << r.why << way;
      for (std::size_t at = 0; at <= r.bytes.size() + 1; ++at) {
        const std::size_t line = PlainLineOf(plain, at);
        ASSERT_EQ(lines->LineStartOf(at), plain[line].Start) << r.why << way << " at " << at;
        ASSERT_EQ(lines->LineEndOf(at), plain[line].End) << r.why << way << " at " << at;
        ASSERT_EQ(lines->NextLineStartOf(at), plain[line].Next) << r.why << way << " at " << at;
        ASSERT_EQ(lines->LineOf(at), line) << r.why << way << " at " << at;
      }
      const auto twoByte = static_cast<std::uint64_t>(
          std::count_if(plain.begin(), plain.end(), [](const TPlainLine& l) { return l.Next - l.End == 2; }));
      EXPECT_EQ(lines->TwoByteBreaks(), twoByte) << r.why << way;
    }
  }
}

TEST(TextLinesIndex, CrAcrossTheCopysStepsAndACutNearTheStartGivesTheRoomBack) {
  // Each line is 19 characters and a lone CR, 20 bytes in all, so 30,000 of them make exactly
  // 600,000 bytes. A CR becomes one LF, which keeps offsets unchanged and lets the expected values
  // below be worked out by multiplying.
  std::string crlf;
  while (crlf.size() < 600'000) crlf += "some text of a line\r";
  TTextLines lines;
  lines.Assign(crlf.data(), crlf.size());
  // The text ends with a break, and after it comes one more, empty line: 30,000 + 1.
  EXPECT_EQ(lines.LineCount(), crlf.size() / 20 + 1);
  EXPECT_EQ(lines.LineOf(12345u * 20), 12345u);
  EXPECT_EQ(lines.LineStartOf(12345u * 20 + 7), 12345u * 20);
  EXPECT_EQ(lines.LineEndOf(12345u * 20 + 7), 12345u * 20 + 19);
  std::string zeroFirst(1 << 20, 'a');
  zeroFirst[3] = '\0';
  // The same object is used again on purpose: it has held 600,000 bytes and is now offered a
  // megabyte, of which only the three bytes before the zero stay. Neither the old room nor the new
  // may remain held.
  lines.Assign(zeroFirst.data(), zeroFirst.size());
  EXPECT_EQ(lines.Size(), 3u);
  EXPECT_LT(lines.HeldBytes(), 4096u) << "the room for a megabyte is kept";
}

// Shared bytes are held in their own block, whatever their breaks, unless
// a zero byte cuts them to less than half, when they are copied. Large rows
// go through the scan split over threads, where a later part may meet a zero
// byte, a CR or a CR LF across its edge that an earlier part's decides.
TEST(TextLinesIndex, SharedBytesAreHeldAsTheyAre) {
  const std::string lf = [] {
    std::string s;
    for (int line = 0; s.size() < (8u << 20); ++line) s += "line " + std::to_string(line) + "\n";
    return s;
  }();
  const auto with = [&](std::size_t at, char byte) {
    std::string s = lf;
    s[at] = byte;
    return s;
  };
  const std::string lateCr = with(lf.size() - 10, '\r');
  std::string zeroThenCr = with(lf.size() * 3 / 4, '\0');
  zeroThenCr[lf.size() - 10] = '\r';
  const std::string crLfLines = [] {
    std::string s;
    for (int line = 0; s.size() < (8u << 20); ++line) s += "line " + std::to_string(line) + "\r\n";
    return s;
  }();
  struct Row {
    std::string bytes;
    bool shared;
    std::string text;
    const char* why;
  };
  const Row rows[] = {
      {"a\nb\n", true, "a\nb\n", "LF breaks"},
      {"a\r\nb", true, "a\r\nb", "a CR LF, held as it came"},
      {"a\rb", true, "a\rb", "a lone CR, held as it came"},
      {std::string("abc\0de", 6), true, "abc", "cut at a zero byte, half kept"},
      {std::string("ab\r\0\n", 5), true, "ab\r", "a CR LF cut by a zero byte: a lone CR"},
      {std::string("ab\0cdef", 7), false, "ab", "cut to less than half: copied"},
      {std::string("\0abc", 4), false, "", "a zero first: empty"},
      {lf, true, lf, "megabytes of LF lines over several parts"},
      {crLfLines, true, crLfLines, "megabytes of CR LF lines over several parts"},
      {lateCr, true, lateCr, "a CR in the last part only"},
      {zeroThenCr, true, lf.substr(0, lf.size() * 3 / 4), "a zero in a later part ends the text before a CR after it"},
      {crLfLines.substr(0, crLfLines.size() * 3 / 5) + '\0' + crLfLines.substr(crLfLines.size() * 3 / 5 + 1), true,
       crLfLines.substr(0, crLfLines.size() * 3 / 5),
       "a zero in a middle part: the parts after it stop, their CR LFs not counted"},
  };
  for (const Row& r : rows) {
    TTextLines lines;
    TSharedBytes given = TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.bytes.size()});
    const auto* block = reinterpret_cast<const char*>(given.Data());
    ASSERT_TRUE(lines.Assign(given)) << r.why;
    given = TSharedBytes();  // the text keeps what it holds alive
    EXPECT_EQ(lines.Shared(), r.shared) << r.why;
    if (r.shared) {
      EXPECT_EQ(lines.Data(), block) << r.why << ": the block itself";
    }
    ASSERT_EQ(std::string(lines.Data() ? lines.Data() : "", lines.Size()), r.text) << r.why;
    const std::vector<TPlainLine> plain = PlainLines(r.text);
    EXPECT_EQ(lines.LineCount(), plain.size()) << r.why;
    EXPECT_EQ(lines.TwoByteBreaks(), static_cast<std::uint64_t>(std::count_if(
                                         plain.begin(), plain.end(), [](const TPlainLine& l) { return l.Next - l.End == 2; })))
        << r.why;
    const std::size_t probe = r.text.size() / 3;
    EXPECT_EQ(lines.LineStartOf(probe), plain[PlainLineOf(plain, probe)].Start) << r.why;
    const std::uint64_t generation = lines.Generation();
    EXPECT_FALSE(lines.Assign(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(r.text.data()), r.text.size()})))
        << r.why << ": the same text again changes nothing";
    EXPECT_EQ(lines.Generation(), generation) << r.why;
  }
}

TEST(ShownCharacters, BytesBecomeUtf8OrWindows1252Characters) {
  struct Row {
    std::string bytes;
    std::u16string shown;
    const char* why;
  };
  const Row rows[] = {
      {"plain", u"plain", "ASCII"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", "two, three and four bytes"},
      {"Gr\xFC\xDF" "e", u"Gr\u00FC\u00DF" "e", "Latin-1 letters"},
      {"\x80\x85\x9F", u"\u20AC\u2026\u0178", "Windows-1252 in 80 to 9F"},
      {"\x81\x8D\x8F\x90\x9D", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "the five bytes it leaves undefined"},
      {"\xC0\x80", u"\u00C0\u20AC", "an overlong form is two bytes"},
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC", "a surrogate is three bytes"},
      {"\xF4\x90\x80\x80", u"\u00F4\uFFFD\u20AC\u20AC", "above U+10FFFF"},
      {"\xE2\x82", u"\u00E2\u201A", "a sequence cut short"},
      {"\xE2\x82" "a", u"\u00E2\u201A" "a", "a sequence broken off"},
      {"\xA9\xC3", u"\u00A9\u00C3", "a stray continuation and a lone lead"},
      {"a\r\nb\rc\n\rd", u"a\nb\nc\n\nd", "each break one LF: CR LF, a lone CR, LF CR as two"},
      {"\xC3\r\n", u"\u00C3\n", "a break cuts a sequence"},
  };
  for (const Row& r : rows) {
    QString out;
    AppendShownCharacters(r.bytes.data(), r.bytes.size(), out);
    EXPECT_EQ(out.toStdU16String(), r.shown) << r.why;
    EXPECT_EQ(ShownUnitCount(r.bytes.data(), r.bytes.size()), r.shown.size()) << r.why;
  }
}

// Where characters start, the one rule the view, find and copy share: a
// byte 80 to BF starts one unless a well-formed sequence holds it.
TEST(ShownCharacters, WhereEachCharacterStarts) {
  struct Row {
    std::string bytes;
    const char* starts;  // '^' where a character starts, '.' inside one
    const char* why;
  };
  const Row rows[] = {
      {" \xABquo", "^^^^^", "a stray \u00AB after a space"},
      {"20\xB0" "C", "^^^^", "a stray \u00B0 after a digit"},
      {"\xB0", "^", "a stray byte alone"},
      {"\xC3\xA9\xA9", "^.^", "a byte after a whole sequence stands alone"},
      {"\xE2\x82\xAC", "^..", "a whole sequence is one character"},
      {"\xE2\x82", "^^", "a sequence cut by the text's end"},
      {"\xE2\x82" "a", "^^^", "a sequence cut by ASCII"},
      {"\xF0\x9F\x98\x80\x80", "^...^", "four bytes, then a stray one"},
      {"\xE0\x80\x80", "^^^", "an overlong lead holds nothing"},
      {"a\r\nb", "^^.^", "the LF of a CR LF is inside its break"},
      {"\n\r\r\n", "^^^.", "LF CR, then a CR LF"},
  };
  for (const Row& r : rows) {
    std::size_t last = 0;
    for (std::size_t at = 0; at < r.bytes.size(); ++at) {
      const bool starts = r.starts[at] == '^';
      EXPECT_EQ(IsShownCharacterStart(r.bytes.data(), r.bytes.size(), at), starts) << r.why << " at " << at;
      if (starts) last = at;
      EXPECT_EQ(CharacterStartAtOrBefore(r.bytes.data(), r.bytes.size(), at), last) << r.why << " at " << at;
    }
    EXPECT_EQ(CharacterStartAtOrBefore(r.bytes.data(), r.bytes.size(), r.bytes.size()), r.bytes.size()) << r.why;
  }
}

// The held text given out with the break each taker wants, whole or in
// pieces of any room, never cutting a break.
TEST(HeldText, GivesEachBreakAsAsked) {
  struct Row {
    std::string held;
    std::string_view lineBreak;
    std::string wanted;
    const char* why;
  };
  const Row rows[] = {
      {"", PaneLineBreak, "", "nothing"},
      {"a\nb", PaneLineBreak, "a\r\nb", "the pane's and the saved text's CR LF"},
      {"a\nb", CopyLineBreak, "a\nb", "a copy's LF"},
      {"\n\n", PaneLineBreak, "\r\n\r\n", "breaks alone, in a row"},
      {"line\xE9\n", PaneLineBreak, "line\xE9\r\n", "bytes as held, a break at the end"},
      {"a\r\nb", PaneLineBreak, "a\r\nb", "a CR LF held is one break"},
      {"a\r\nb", CopyLineBreak, "a\nb", "a CR LF held, copied as LF"},
      {"a\rb\n\rc\r", CopyLineBreak, "a\nb\n\nc\n", "a lone CR, LF CR as two, a CR at the end"},
      {"\r\n\r\n", PaneLineBreak, "\r\n\r\n", "CR LFs alone, in a row"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HeldTextWithBreaks(r.held.data(), r.held.size(), r.lineBreak), r.wanted) << r.why;
    for (std::size_t room = r.lineBreak.size(); room <= 4; ++room) {
      THeldTextReader reader(r.held.data(), r.held.size(), r.lineBreak);
      std::string pieces;
      while (!reader.AtEnd()) {
        const std::string_view piece = reader.Next(room);
        ASSERT_FALSE(piece.empty()) << r.why << ": room " << room;
        EXPECT_LE(piece.size(), room) << r.why;
        pieces += piece;
      }
      EXPECT_EQ(pieces, r.wanted) << r.why << ": room " << room;
    }
  }
  THeldTextReader tight("\n", 1, PaneLineBreak);
  EXPECT_TRUE(tight.Next(1).empty()) << "a break with less room than it takes waits";
  EXPECT_EQ(tight.Next(2), PaneLineBreak);
  THeldTextReader pair("\r\n", 2, CopyLineBreak);
  EXPECT_EQ(pair.Next(1), CopyLineBreak) << "a CR LF held takes only the room of the break given";
  EXPECT_TRUE(pair.AtEnd());
}

// A line far longer than a piece, of characters of every length and of
// bytes outside UTF-8: the pieces tile it, each starts a character of the
// whole line, and shown piece by piece it reads as shown whole.
TEST(TextSegments, PiecesOfALongLineSplitNoCharacter) {
  const std::string mix = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE9\x80\xBF";  // 1+2+3+4 bytes, then three stray
  std::string line;
  // Round i appends the first 1 + i % 13 bytes of the mix, so the 13 lengths come in turn, 91
  // bytes a cycle. Many of these cuts fall inside a character: round 1 gives "a\xC3", a lead byte
  // followed by the next round's "a". The shift also moves the places where pieces end relative to
  // the characters.
  for (std::size_t i = 0; line.size() < 5 * PieceBytes; ++i) line += mix.substr(0, 1 + i % mix.size());
  // "before\n" is 7 bytes, so the long line starts at offset 7, and 7 is what is taken off below
  // to get an offset within the line.
  const std::string text = "before\n" + line + "\nafter";
  TTextLines lines;
  lines.Assign(text.data(), text.size());
  QString whole, pieces;
  AppendShownCharacters(line.data(), line.size(), whole);
  std::vector<std::uint32_t> starts;
  {
    // Only the list of starts is wanted here: the fourth argument receives the byte offset at
    // which each character begins, in rising order, as the binary search below requires.
    QString ignored;
    AppendShownCharacters(line.data(), line.size(), ignored, &starts);
  }
  // Walks the line from its first piece with NextSegment. For each piece the walk checks its
  // length, its start, that offsets inside it lead back to it, and that PreviousSegment undoes the
  // step.
  TTextSegment segment = SegmentAt(lines, 7);
  ASSERT_EQ(segment.Start, 7u);
  int count = 0;
  while (segment.Start < 7 + line.size()) {
    EXPECT_LE(segment.End - segment.Start, PieceBytes + 3) << "moved back to a character start";
    EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), static_cast<std::uint32_t>(segment.Start - 7)))
        << "piece " << count << " starts inside a character";
    // Samples offsets within the piece at steps of 97 bytes: whichever of them is asked for, the
    // same piece must come back.
    for (std::size_t at = segment.Start; at < segment.End; at += 97) EXPECT_EQ(SegmentAt(lines, at), segment);
    // Decoding a piece by itself gives the right characters only if no sequence is cut at either
    // edge. A cut one would come out as separate Windows-1252 characters and make the two strings
    // differ.
    AppendShownCharacters(text.data() + segment.Start, segment.End - segment.Start, pieces);
    const auto next = NextSegment(lines, segment);
    ASSERT_TRUE(next);
    EXPECT_EQ(PreviousSegment(lines, *next), segment);
    segment = *next;
    ++count;
  }
  EXPECT_GE(count, 5);
  EXPECT_EQ(pieces, whole);
  // The line's last piece ends at the break, at 7 + line.size(). The next segment starts one byte
  // later, after the break, hence the 8.
  EXPECT_EQ(segment, (TTextSegment{8 + line.size(), text.size()})) << "then the next line";
}

// A shown, focused memo of the pane's size.
class MemoView : public ::testing::Test {
protected:
  void SetUp() override {
    memo.resize(419, 211);
    memo.show();
    memo.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
    memo.setFocus();
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&memo, static_cast<Qt::Key>(key), modifiers);
  }
  // The text shown on the viewport's first row.
  std::size_t TopOffset() { return memo.OffsetAt(QPoint(5, 6)); }
  // The starts of the rows on screen, from where each character is drawn.
  std::vector<std::size_t> RowsOnScreen() {
    std::vector<std::size_t> starts;
    int lastTop = INT_MIN;
    for (std::size_t at = memo.TopOffset(); at < memo.Lines().Size(); ++at) {
      const QRect place = memo.CharacterRect(at);
      if (place.isEmpty()) break;
      if (place.top() != lastTop) starts.push_back(at);
      lastTop = place.top();
    }
    return starts;
  }

  TMemo memo;
};

// The pane gives its selection with CR LF breaks; Copy gives LF, as X11 text views do.
TEST_F(MemoView, SelectionGivesCrLfAndCopyLfBreaksAcrossLines) {
  memo.SetText("first line\nsecond \xC3\xA9 line\rthird");
  memo.Select(6, 19);  // 19 is inside the two bytes of the letter: the end moves before it
  EXPECT_EQ(memo.SelectedText(), "line\r\nsecond ");
  memo.Select(6, 20);
  EXPECT_EQ(memo.SelectedText(), QString::fromUtf8("line\r\nsecond \xC3\xA9"));
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("first line\nsecond \xC3\xA9 line\nthird"));
  // Keys from the start: Shift+Down takes the first line and its break.
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(memo.SelectedText(), "first line\r\n");
  Key(Qt::Key_End, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(memo.SelectedText(), "first line\r\nsecond \u00E9 line\r\n");
  Key(Qt::Key_Right);
  EXPECT_FALSE(memo.HasSelection());
  EXPECT_EQ(memo.CaretPosition(), 26u) << "Right ends a selection at its end";
  Key(Qt::Key_Left);
  EXPECT_EQ(memo.CaretPosition(), 25u) << "back over the break";
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Left);
  EXPECT_EQ(memo.CaretPosition(), 20u);
  Key(Qt::Key_Left);
  EXPECT_EQ(memo.CaretPosition(), 18u) << "over the two bytes of one letter";
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Left);
  EXPECT_EQ(memo.CaretPosition(), 18u) << "Left ends a selection at its start";
  // Ctrl with the arrows goes by words, over the line breaks.
  Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(memo.CaretPosition(), 11u) << "the start of \"second\"";
  Key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(memo.CaretPosition(), 6u) << "back over the break to \"line\"";
  Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(memo.SelectedText(), "line\r\nsecond");
}

TEST_F(MemoView, CtrlArrowsPassBlankLinesAndPunctuationToTheNextWord) {
  struct Row {
    std::string text;
    std::size_t from;
    int key;
    std::size_t wanted;
    const char* why;
  };
  // In "one\n\n\n\ntwo" the breaks are offsets 3 to 6 and "two" is 7 to 9, so 10 is the text's
  // end. In the other text "two" starts at 15 and ends at 18.
  const Row rows[] = {
      {"one\n\n\n\ntwo", 7, Qt::Key_Left, 0, "back over blank lines to the word before"},
      {"one\n\n\n\ntwo", 3, Qt::Key_Right, 10, "on over blank lines to the word's end after"},
      {"one ... , ;\n-- two", 15, Qt::Key_Left, 0, "back over punctuation and a break"},
      {"one ... , ;\n-- two", 3, Qt::Key_Right, 18, "on over punctuation and a break"},
  };
  for (const Row& r : rows) {
    memo.SetText(r.text);
    // Equal ends place the caret without selecting anything.
    memo.Select(r.from, r.from);
    Key(r.key, Qt::ControlModifier);
    EXPECT_EQ(memo.CaretPosition(), r.wanted) << r.why;
  }
}

// Between two words a long way without one: a single Ctrl+Left or Ctrl+Right
// stops after a bounded stretch, as an editor does inside an enormous word,
// instead of scanning the whole reply; pressing on still gets through.
TEST_F(MemoView, CtrlArrowsGoABoundedWayOverTextWithoutWords) {
  std::string shortLines;
  while (shortLines.size() < 30'000) shortLines += ". , ;\n";
  struct Row {
    std::string between;
    std::size_t mostPerPress;
    const char* why;
  };
  // Each limit is far below the length of its stretch, so that one press cannot cross it. The
  // 20,001 breaks at no more than 1,000 a press take at least 21 presses, the megabyte of dots at
  // no more than 300,000 at least four.
  const Row rows[] = {
      {"\n" + std::string(20'000, '\n'), 1'000, "empty lines"},
      {"\n" + shortLines, 5'000, "short lines of punctuation"},
      {" " + std::string(1 << 20, '.') + " ", 300'000, "one line of a megabyte of dots"},
      {std::string(1 << 20, ' '), 300'000, "one line of a megabyte of blanks"},
  };
  for (const Row& r : rows) {
    const std::string text = "first" + r.between + "last";
    memo.SetText(text);
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Left, Qt::ControlModifier);
    // The first press starts inside or at the end of a word and is not held up: it goes to the
    // start of "last".
    ASSERT_EQ(memo.CaretPosition(), text.size() - 4) << r.why << ": the start of the last word";
    int presses = 0;
    // The limit of 1000 presses ends the loop should the caret advance too slowly. The check that
    // the caret moved ends it at once if a press does nothing.
    while (memo.CaretPosition() > 0 && presses < 1000) {
      const std::size_t before = memo.CaretPosition();
      Key(Qt::Key_Left, Qt::ControlModifier);
      ++presses;
      ASSERT_LT(memo.CaretPosition(), before) << r.why << ": every press moves";
      ASSERT_LE(before - memo.CaretPosition(), r.mostPerPress) << r.why << ": press " << presses;
    }
    EXPECT_EQ(memo.CaretPosition(), 0u) << r.why << ": back at the first word";
    // More than one press shows that the way was really cut into stretches. Without this, a single
    // scan over a text shorter than the limit would pass as well.
    EXPECT_GT(presses, 1) << r.why;
    // The view has to follow the caret through the presses: a character outside the view has an
    // empty rectangle.
    EXPECT_FALSE(memo.CharacterRect(0).isEmpty()) << r.why << ": the caret's place in view";

    Key(Qt::Key_Right, Qt::ControlModifier);
    // Ctrl+Right ends at the end of a word, here 5 for "first". The way back is then measured with
    // the same limits.
    ASSERT_EQ(memo.CaretPosition(), 5u) << r.why << ": the end of the first word";
    presses = 0;
    while (memo.CaretPosition() < text.size() && presses < 1000) {
      const std::size_t before = memo.CaretPosition();
      Key(Qt::Key_Right, Qt::ControlModifier);
      ++presses;
      ASSERT_GT(memo.CaretPosition(), before) << r.why << ": every press moves";
      ASSERT_LE(memo.CaretPosition() - before, r.mostPerPress) << r.why << ": press " << presses;
    }
    EXPECT_EQ(memo.CaretPosition(), text.size()) << r.why << ": the end of the last word";
    EXPECT_GT(presses, 1) << r.why;
  }
}

TEST_F(MemoView, DragAndDoubleClickSelectAcrossThePiecesOfALongLine) {
  std::string line;
  for (int word = 0; line.size() < 3 * PieceBytes; ++word) line += "w" + std::to_string(word) + " ";
  memo.SetText(line);
  // A drag from the first row to the bottom row and on below the pane.
  QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, QPoint(5, 6));
  // The bottom row is still inside the viewport, so this move selects without scrolling and gives
  // a first end to compare with.
  QTest::mouseMove(memo.viewport(), QPoint(200, memo.viewport()->height() - 6));
  const std::size_t withinView = memo.SelectionEnd();
  EXPECT_GT(withinView, 100u);
  // A move event names no button as its cause and carries the held one in the buttons that follow.
  // Without the left button there, it would be a plain hover and not a drag.
  QMouseEvent below(QEvent::MouseMove, QPointF(200, memo.viewport()->height() + 40), QPointF(),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo.viewport(), &below);
  // Only one event is sent below the pane, yet the selection must keep growing while events are
  // processed: the scrolling goes on by itself and does not depend on further moves. The goal of
  // PieceBytes + 100 lies beyond the first piece's edge.
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo.SelectionEnd() > PieceBytes + 100; }, 10000))
      << "the pane scrolls while the pointer is below it";
  QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, QPoint(200, memo.viewport()->height() + 40));
  const std::size_t end = memo.SelectionEnd();
  EXPECT_EQ(memo.SelectionStart(), 0u);
  // The line is ASCII and without breaks, so the selected text can be compared with the same range
  // of bytes.
  EXPECT_EQ(memo.SelectedText().toStdString(), line.substr(0, end)) << "across a piece's edge";
  const std::size_t stopped = memo.SelectionEnd();
  QTest::qWait(150);
  EXPECT_EQ(memo.SelectionEnd(), stopped) << "released: no more scrolling";

  // A double click takes the word under the pointer.
  memo.ScrollToOffset(0);
  // CharacterRect gives a place in the viewport, and only for characters in view, so the scroll to
  // the start comes first. One past the find is the digit after the "w", a point inside the word.
  const QRect word = memo.CharacterRect(line.find("w12 ") + 1);
  QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, word.center());
  EXPECT_EQ(memo.SelectedText(), "w12");
}

TEST_F(MemoView, CtrlEndScrollBarAndWheelReachTheEndOfEveryKindOfText) {
  std::string manyLines, oneLine(3 << 20, 'x');
  for (int i = 0; manyLines.size() < (4 << 20); ++i) manyLines += "line " + std::to_string(i) + "\n";
  manyLines += "last line";
  oneLine += "THE END";
  struct Row {
    std::string text, tail;
    const char* why;
  };
  // The two texts are opposites: very many short lines, and one line that spans many pieces and
  // offers no blank to wrap at.
  const Row rows[] = {{manyLines, "last line", "many lines"}, {oneLine, "THE END", "one line of 3 MiB without a blank"}};
  for (const Row& r : rows) {
    memo.SetText(r.text);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(memo.CaretPosition(), r.text.size()) << r.why;
    EXPECT_TRUE(memo.AtEnd()) << r.why;
    EXPECT_FALSE(memo.CharacterRect(r.text.size() - r.tail.size()).isEmpty()) << r.why << ": the end is in view";
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum()) << r.why << ": the bar at its end";
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(memo.TopOffset(), 0u) << r.why;
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_GT(memo.TopOffset(), 0u) << r.why << ": a page down";
    EXPECT_EQ(memo.SelectionStart(), 0u) << r.why;
    // The caret was at the start of the top row, so after a page it stands at the start of the new
    // top row.
    EXPECT_EQ(memo.SelectionEnd(), memo.TopOffset()) << r.why << ": the caret a page on, at the same place on screen";
    Key(Qt::Key_PageUp);
    EXPECT_EQ(memo.TopOffset(), 0u) << r.why;
    EXPECT_FALSE(memo.HasSelection()) << r.why;
    QScrollBar* bar = memo.verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(memo.AtEnd()) << r.why << ": the bar's end";
    EXPECT_FALSE(memo.CharacterRect(r.text.size() - 1).isEmpty()) << r.why;
    // Half of the bar's range need only land in the middle half of the text. For the text of about
    // 4 MiB that is between 1 and 3 MiB.
    bar->setValue(bar->maximum() / 2);
    const std::size_t middle = memo.TopOffset();
    EXPECT_GT(middle, r.text.size() / 4) << r.why;
    EXPECT_LT(middle, r.text.size() * 3 / 4) << r.why;
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_GT(memo.TopOffset(), middle) << r.why << ": a row down";
    const std::size_t stepped = memo.TopOffset();
    // An angle of 120 is one notch of a usual wheel, and a positive one turns away from the user,
    // which scrolls up.
    QWheelEvent wheel(QPointF(50, 50), memo.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo.viewport(), &wheel);
    EXPECT_LT(memo.TopOffset(), stepped) << r.why << ": the wheel scrolls up";
  }
}

// Deep in a long line the pane first shows rows on guessed run starts, then,
// between events, the rows wrapped from the line's start: those of a walk
// done at once.
TEST_F(MemoView, TheRowsOfALongLineBecomeExactBetweenEvents) {
  std::string blocks, token(200'000, 'A');
  char block[16];
  for (std::size_t at = 0; blocks.size() < 200'000; at += 10) {
    std::snprintf(block, sizeof block, "%09zu|", at);
    blocks += block;
  }
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<char>('A' + i % 26);
  std::string text;
  const auto rowsOnScreen = [&] { return RowsOnScreen(); };
  struct Row {
    const std::string& line;
    std::function<void()> go;
    const char* why;
  };
  const Row rows[] = {
      {blocks, [&] { memo.ScrollToOffset(7 + 163'500); }, "blocks, a screen across a run's start"},
      {blocks, [&] { Key(Qt::Key_End, Qt::ControlModifier); }, "blocks, the end"},
      {token, [&] { memo.ScrollToOffset(7 + 163'500); }, "a token, a screen across a run's start"},
      {token, [&] { Key(Qt::Key_End, Qt::ControlModifier); }, "a token, the end"},
  };
  for (const Row& r : rows) {
    text = "before\n" + r.line + "\nafter";
    memo.SetText(text);
    r.go();
    TWrappedRows exact(memo.Lines());
    exact.Reset(memo.font(), memo.TextWidth());
    exact.Want(7 + r.line.size());
    while (exact.Refining()) exact.Refine(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    const auto exactRows = [&] {
      std::vector<std::size_t> starts;
      TWrappedRows::TRow row = exact.RowOf(memo.TopOffset());
      for (std::size_t i = rowsOnScreen().size(); i > 0; --i) {
        starts.push_back(exact.Start(row));
        if (!exact.Next(row)) break;
      }
      return starts;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsOnScreen() == exactRows(); }, 20'000)) << r.why;
    EXPECT_GT(rowsOnScreen().size(), 3u) << r.why;
    EXPECT_EQ(memo.TopOffset(), exact.Start(exact.RowOf(memo.TopOffset()))) << r.why << ": the top is an exact row";
    if (memo.CaretPosition() == text.size()) {
      EXPECT_TRUE(memo.AtEnd()) << r.why << ": the end stays in view";
      EXPECT_FALSE(memo.CharacterRect(text.size() - 1).isEmpty()) << r.why;
    }
  }
}

// After the walk between events, the end of a long line of plain letters
// (rows summed) with marks, tabs and CJK among its first stretches (rows
// laid out) shows the rows that layouts from each row's start give, which over a
// shaping chunk are those of one layout of the whole line.
TEST_F(MemoView, TheEndOfALongLineShowsTheRowsOfItsLayoutOnceWalked) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string line;
  for (int stretch = 0; stretch < 12; ++stretch) {
    for (std::size_t i = 0; i < 4'000; ++i) line += letters[i % letters.size()];
    line += stretch % 3 == 0 ? "e\xCC\x81" : stretch % 3 == 1 ? "\t" : "\xE4\xB8\x80\xE4\xBA\x8C";
  }
  // Then only plain letters: rows that never meet the rows of another start
  // again, so the last screen's rows are those of the sums over 100 KiB.
  while (line.size() < 150'000) line += letters[line.size() % letters.size()];
  const std::string text = "before\n" + line;
  memo.SetText(text);
  Key(Qt::Key_End, Qt::ControlModifier);
  std::vector<std::size_t> wanted;
  for (const std::size_t start : RowStartsLaidFromEachRow(line, memo.font(), memo.TextWidth(), 512))
    wanted.push_back(7 + start);
  const auto wantedOnScreen = [&] {
    const auto first = std::lower_bound(wanted.begin(), wanted.end(), memo.TopOffset());
    return std::vector<std::size_t>(first, wanted.end());
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return RowsOnScreen() == wantedOnScreen(); }, 20'000));
  EXPECT_TRUE(std::binary_search(wanted.begin(), wanted.end(), memo.TopOffset())) << "the top is a row's start";
  EXPECT_GT(RowsOnScreen().size(), 3u);
  EXPECT_TRUE(memo.AtEnd());
}

TEST_F(MemoView, ResizeRewrapsAndKeepsTheTopRow) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "row " + std::to_string(i) + " with some words to wrap at the pane's width\n";
  memo.SetText(text);
  memo.ScrollToOffset(text.find("row 1000 "));
  memo.resize(200, 211);
  // Lets pending events be handled before the view is looked at.
  QApplication::processEvents();
  EXPECT_EQ(memo.TopOffset(), text.find("row 1000 "));
  const QRect left = memo.CharacterRect(text.find("row 1000 "));
  // Offset 40 in this line is the "p" of "pane's". At a width of 200 it has to fall on a lower row
  // than the line's start.
  const QRect wrapped = memo.CharacterRect(text.find("row 1000 ") + 40);
  EXPECT_GT(wrapped.top(), left.top()) << "a narrower pane wraps the row";
}

TEST_F(MemoView, KeysAndClicksOnAnEmptyPane) {
  memo.SetText(std::string("\0abc", 4));  // shows nothing
  // Eight keys with three kinds of modifier, 24 presses, on a text of size zero, where a step in
  // either direction has nowhere to go.
  for (const int key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                        Qt::Key_PageUp, Qt::Key_PageDown})
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)})
      Key(key, modifiers);
  QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, QPoint(30, 30));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(memo.HasSelection());
  EXPECT_EQ(memo.CaretPosition(), 0u);
  EXPECT_EQ(memo.ShownText(), "");
}

TEST_F(MemoView, TheContextMenuCopiesAndSelectsAll) {
  memo.SetText("one\ntwo");
  // Each time the menu comes up: note its entries, then pick one.
  QStringList seen;
  QString pick;
  const auto openMenu = [&] {
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      seen.clear();
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) seen << action->text() + (action->isEnabled() ? "" : " (off)");
      for (QAction* action : menu->actions())
        if (action->text() == pick) action->trigger();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), memo.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(memo.viewport(), &event);
  };
  pick = "Select All";
  openMenu();
  EXPECT_EQ(seen, QStringList({"&Copy (off)", "Select All"})) << "nothing selected yet";
  EXPECT_EQ(memo.SelectedText(), "one\r\ntwo");
  QApplication::clipboard()->clear();
  pick = "&Copy";
  openMenu();
  EXPECT_EQ(seen, QStringList({"&Copy", "Select All"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "one\ntwo");
}

TEST_F(MemoView, EnterIsTakenAndTypingChangesNothing) {
  memo.SetText("text");
  // A key event that a widget ignores goes on to its parent, where Enter could press a dialog's
  // default button. The event is made by hand so that its accepted state can be read afterwards.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&memo, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QTest::keyClicks(&memo, "abc");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(memo.Text(), "text");
}

// The accessible interface counts UTF-16 units while the memo counts bytes, so each offset is
// converted on its way. The accented letter is one unit and two bytes, the face two units and four
// bytes: units 5 to 8 are bytes 6 to 11.
TEST_F(MemoView, AScreenReaderGetsReadOnlyTextCaretAndSelection) {
  memo.SetText("caf\xC3\xA9 \xF0\x9F\x98\x80!\nnext line");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&memo);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible->state().readOnly);
  EXPECT_TRUE(accessible->state().multiLine);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  // café, a blank, the face (two units), "!", the break, "next line"
  EXPECT_EQ(text->characterCount(), 18);
  EXPECT_EQ(text->text(0, 18), QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80!\nnext line"));
  EXPECT_EQ(text->text(5, 7), QString::fromUtf8("\xF0\x9F\x98\x80"));
  int start = 0, end = 0;
  // Unit 12 lies inside the second line, which starts at unit 9, after the break at 8.
  EXPECT_EQ(text->textAtOffset(12, QAccessible::LineBoundary, &start, &end), "next line");
  EXPECT_EQ(start, 9);
  EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QString::fromUtf8("caf\xC3\xA9"));
  text->setSelection(0, 5, 8);
  EXPECT_EQ(memo.SelectedText(), QString::fromUtf8("\xF0\x9F\x98\x80!"));
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 8);
  EXPECT_EQ(text->cursorPosition(), 8);
  // The first Right only drops the selection and leaves the caret at its end, 8. The second moves
  // it over the break to 9.
  Key(Qt::Key_Right);  // ends the selection
  Key(Qt::Key_Right);
  EXPECT_EQ(text->cursorPosition(), 9) << "the caret the keys move";
  EXPECT_EQ(text->selectionCount(), 0);
  EXPECT_FALSE(text->characterRect(9).isEmpty());
  // The interface obtained at the start is used again after the text has changed, so it must not
  // keep counts of the old text.
  memo.SetText("new");
  EXPECT_EQ(text->characterCount(), 3) << "the counts follow a new text";
}

// Copy puts the selection's bytes on the clipboard, shared with the pane,
// and makes the text only when it is pasted: what it gives then is the text
// copied, whatever has become of the pane since.
TEST(MemoCopy, IsMadeWhenPastedAndOutlivesTheTextAndThePane) {
  struct Row {
    std::function<void(std::unique_ptr<TMemo>&)> then;
    const char* why;
  };
  const Row rows[] = {
      {[](std::unique_ptr<TMemo>&) {}, "nothing else"},
      {[](std::unique_ptr<TMemo>& memo) { memo->SetText("another text, of other bytes"); }, "the text replaced"},
      {[](std::unique_ptr<TMemo>& memo) { memo->SetText(std::string(1 << 20, 'x')); }, "replaced by a megabyte"},
      {[](std::unique_ptr<TMemo>& memo) { memo->Select(0, 3); }, "another selection, not copied"},
      {[](std::unique_ptr<TMemo>& memo) { memo.reset(); }, "the pane gone"},
  };
  for (const Row& r : rows) {
    auto memo = std::make_unique<TMemo>();
    memo->SetText("first line\nsecond \xC3\xA9 line\rthird");
    memo->Select(6, 26);
    memo->Copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(qobject_cast<const TSelectionMimeData*>(copied), nullptr) << r.why << ": the bytes, not a made text";
    EXPECT_TRUE(copied->hasText()) << r.why;
    r.then(memo);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("line\nsecond \xC3\xA9 line\n")) << r.why;
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/plain"), QByteArray("line\nsecond \xC3\xA9 line\n"))
        << r.why << ": as UTF-8 bytes";
  }
}

// A triple click takes the line under the pointer, from break to break with
// its own break, however long the line, and leaves the view where it is.
TEST_F(MemoView, TripleClickSelectsTheLine) {
  std::string longLine;
  for (int word = 0; longLine.size() < 3 * PieceBytes; ++word) longLine += "w" + std::to_string(word) + " ";
  // The short lines, an empty one, a line of several pieces and a last line without a break stand
  // in one text, so each kind is clicked next to the others.
  const std::string text = "one two\nthree four five\n\n" + longLine + "\nsix";
  struct Row {
    std::size_t at;
    std::string wanted;
    const char* why;
  };
  // For the empty line the offset is that of the second of two breaks in a row: its only byte is
  // its own break.
  const Row rows[] = {
      {text.find("four") + 1, "three four five\r\n", "a line and its break"},
      {text.find("six") + 1, "six", "the last line, without a break"},
      {text.find("one"), "one two\r\n", "the first line"},
      {text.find("\n\n") + 1, "\r\n", "an empty line: its break"},
      {text.find("w300 "), longLine + "\r\n", "a line of several pieces, whole"},
  };
  memo.SetText(text);
  for (const Row& r : rows) {
    memo.ScrollToOffset(r.at);
    const std::size_t top = memo.TopOffset();
    const QRect place = memo.CharacterRect(r.at);
    ASSERT_FALSE(place.isEmpty()) << r.why;
    const QPoint point = place.center();
    // A triple click is a double click followed by one more press at the same point within the
    // double click interval. The button stays down after that press, which the move below relies
    // on.
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, point);
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(memo.SelectedText().toStdString(), r.wanted) << r.why;
    EXPECT_EQ(memo.TopOffset(), top) << r.why << ": the view stays";
    // A move with the button still held after the third press keeps the line.
    QMouseEvent held(QEvent::MouseMove, QPointF(point + QPoint(30, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &held);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, point + QPoint(30, 0));
    EXPECT_EQ(memo.SelectedText().toStdString(), r.wanted) << r.why << ": after a move";
  }
  // A press long after a double click is a click, not a triple click.
  const QPoint four = memo.CharacterRect(text.find("four") + 1).center();
  memo.ScrollToOffset(0);
  QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, four);
  // Waits longer than the double click interval, so that the next press no longer belongs to the
  // double click.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, four);
  EXPECT_FALSE(memo.HasSelection()) << "a click long after ends the selection";
}

}  // namespace
