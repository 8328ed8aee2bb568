// Drives the text pane's character rule and find over random bytes, and holds
// every fast path to a slow decoder written here from the published rules:
// UTF-8 as RFC 3629 defines it (the bit patterns, then shortest form, no
// surrogates, nothing past U+10FFFF), Windows-1252 from its code page table,
// and a line break (CR LF, a lone CR or a lone LF) as one U+000A. What is
// checked against it:
//  - where a shown character starts, at every offset (IsShownCharacterStart,
//    CharacterStartAtOrBefore, PreviousShownCharacterStart), on the raw bytes;
//  - the characters shown, their UTF-16 units and the byte of each unit;
//  - the line index (TTextLines, held copied and shared): the count, and each
//    offset's line start, end, next line start, line and break length,
//    against the lines found a byte at a time (tests/support/text);
//  - the pieces a long line is cut into (SegmentAt and its neighbours): each
//    starts at a character start, and decoding them one by one gives the
//    characters of the whole text;
//  - the held text given out with its breaks (THeldTextReader), in chunks
//    of any size, and its length (HeldTextLength);
//  - find: the first match and the last one in a range, the count and the
//    matches in view, with and without letter case, of a needle made from a
//    slice of the text (as shown, upper- or lower-cased), against every
//    match found by decoding at every character start.
//
// Input: six bytes of choices (see ChoiceBytes), then the text. The text is
// held as the pane holds it (TTextLines: as it came, cut at a zero byte),
// after filler of a length chosen so that its bytes fall across a piece
// boundary or a block of the index's.

#include "PlainLines.h"
#include "find/ShownTextSearch.h"
#include "find/TShownTextNeedle.h"
#include "platform/textview/HeldText.h"
#include "platform/textview/ShownCharacters.h"
#include "platform/TSharedBytes.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "shown_text: %s disagrees with the slow decoder\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Disagree(what);
}

// Windows-1252 for bytes 80 to 9F, from the code page's table; the five
// bytes it leaves undefined (81 8D 8F 90 9D) show as U+FFFD.
constexpr char32_t Undefined = 0xFFFD;
constexpr char32_t CodePage1252[32] = {
    0x20AC, Undefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030,    0x0160, 0x2039, 0x0152, Undefined, 0x017D, Undefined,  // 88..8F
    Undefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122,    0x0161, 0x203A, 0x0153, Undefined, 0x017E, 0x0178,  // 98..9F
};

struct TSlowCharacter {
  std::size_t Start, Length;
  char32_t CodePoint;
};

// A well-formed UTF-8 sequence of exactly `length` bytes at `b`, or nothing.
std::optional<char32_t> SlowUtf8(const unsigned char* b, std::size_t available, std::size_t length) {
  if (available < length) return std::nullopt;
  // The lead's pattern: 110xxxxx, 1110xxxx, 11110xxx.
  static constexpr unsigned char LeadMask[5] = {0, 0, 0xE0, 0xF0, 0xF8};
  static constexpr unsigned char LeadBits[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  static constexpr char32_t Shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if ((b[0] & LeadMask[length]) != LeadBits[length]) return std::nullopt;
  char32_t code = b[0] & static_cast<unsigned char>(~LeadMask[length]);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b[i] & 0xC0) != 0x80) return std::nullopt;  // 10xxxxxx
    code = (code << 6) | (b[i] & 0x3F);
  }
  if (code < Shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return code;
}

std::vector<TSlowCharacter> SlowDecode(const char* data, std::size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  std::vector<TSlowCharacter> out;
  for (std::size_t at = 0; at < size;) {
    if (b[at] == '\r') {
      const std::size_t length = at + 1 < size && b[at + 1] == '\n' ? 2 : 1;
      out.push_back({at, length, U'\n'});
      at += length;
      continue;
    }
    if (b[at] < 0x80) {
      out.push_back({at, 1, b[at]});
      ++at;
      continue;
    }
    bool found = false;
    for (std::size_t length = 2; length <= 4 && !found; ++length) {
      if (const auto code = SlowUtf8(b + at, size - at, length)) {
        out.push_back({at, length, *code});
        at += length;
        found = true;
      }
    }
    if (found) continue;
    out.push_back({at, 1, b[at] < 0xA0 ? CodePage1252[b[at] - 0x80] : char32_t(b[at])});
    ++at;
  }
  return out;
}

QString SlowText(const std::vector<TSlowCharacter>& characters, std::size_t from, std::size_t to) {
  QString out;
  for (const TSlowCharacter& c : characters) {
    if (c.Start < from || c.Start >= to) continue;
    const char32_t one[1] = {c.CodePoint};
    out += QString::fromUcs4(one, 1);
  }
  return out;
}

// Every character start of [0, size), and size.
std::vector<bool> SlowStarts(const std::vector<TSlowCharacter>& characters, std::size_t size) {
  std::vector<bool> starts(size + 1, false);
  for (const TSlowCharacter& c : characters) starts[c.Start] = true;
  starts[size] = true;
  return starts;
}

void CheckStarts(const char* data, std::size_t size) {
  const std::vector<TSlowCharacter> characters = SlowDecode(data, size);
  const std::vector<bool> starts = SlowStarts(characters, size);
  std::size_t last = 0;
  for (std::size_t at = 0; at <= size; ++at) {
    Check(IsShownCharacterStart(data, size, at) == starts[at], "IsShownCharacterStart");
    if (starts[at]) {
      if (at > 0) Check(PreviousShownCharacterStart(data, size, at) == last, "PreviousShownCharacterStart");
      last = at;
    }
    Check(CharacterStartAtOrBefore(data, size, at) == last, "CharacterStartAtOrBefore");
  }
  // What each character shows as, and the byte of each UTF-16 unit.
  QString shown;
  std::vector<std::uint32_t> byteOfUnit;
  AppendShownCharacters(data, size, shown, &byteOfUnit);
  Check(shown == SlowText(characters, 0, size), "AppendShownCharacters");
  Check(ShownUnitCount(data, size) == static_cast<std::size_t>(shown.size()), "ShownUnitCount");
  std::vector<std::uint32_t> slowByteOfUnit;
  for (const TSlowCharacter& c : characters)
    for (int unit = 0; unit < (c.CodePoint > 0xFFFF ? 2 : 1); ++unit)
      slowByteOfUnit.push_back(static_cast<std::uint32_t>(c.Start));
  slowByteOfUnit.push_back(static_cast<std::uint32_t>(size));
  Check(byteOfUnit == slowByteOfUnit, "the byte of each unit");
  for (const TSlowCharacter& c : characters) {
    const TShownCharacter fast =
        DecodeShownCharacter(reinterpret_cast<const unsigned char*>(data) + c.Start, size - c.Start);
    Check(fast.CodePoint == c.CodePoint && fast.Length == c.Length, "DecodeShownCharacter");
  }
}

// Past the break at each line's end, by the line's end.
std::vector<std::size_t> NextLineStarts(const std::vector<TPlainLine>& plain, std::size_t size) {
  std::vector<std::size_t> next(size + 1, 0);
  for (const TPlainLine& line : plain) next[line.End] = line.Next;
  return next;
}

// Where the index can go wrong: at and beside each line's start, end and
// next start, at and beside each block edge, and past the text's end. (Each
// look-up scans a block, so every offset of a large text would cost the
// target most of its runs.)
std::vector<std::size_t> LineIndexProbes(const std::vector<TPlainLine>& plain, std::size_t size) {
  std::vector<std::size_t> probes;
  const auto near = [&](std::size_t at) {
    for (std::size_t probe = at == 0 ? 0 : at - 1; probe <= at + 1 && probe <= size + 1; ++probe) probes.push_back(probe);
  };
  for (const TPlainLine& line : plain) {
    near(line.Start);
    near(line.End);
    near(line.Next);
  }
  for (std::size_t edge = 0; edge <= size; edge += TTextLines::BlockBytes) near(edge);
  near(size);
  std::sort(probes.begin(), probes.end());
  probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
  return probes;
}

void CheckLineIndex(const TTextLines& lines, const char* what) {
  const std::string_view text(lines.Data() ? lines.Data() : "", lines.Size());
  const std::vector<TPlainLine> plain = PlainLines(text);
  Check(lines.LineCount() == plain.size(), what);
  std::size_t line = 0;
  for (const std::size_t at : LineIndexProbes(plain, text.size())) {
    while (line + 1 < plain.size() && at >= plain[line].Next) ++line;
    const TPlainLine& holder = plain[line];
    Check(lines.LineStartOf(at) == holder.Start && lines.LineEndOf(at) == holder.End &&
              lines.NextLineStartOf(at) == holder.Next && lines.LineOf(at) == line,
          what);
    Check(lines.LineBreakLengthAt(at) == (at == holder.End ? holder.Next - holder.End : 0), what);
  }
}

void CheckPieces(const TTextLines& lines) {
  const char* data = lines.Data();
  const std::size_t size = lines.Size();
  const std::vector<std::size_t> nextLineStart = NextLineStarts(PlainLines({data ? data : "", size}), size);
  const std::vector<TSlowCharacter> characters = SlowDecode(data, size);
  const std::vector<bool> starts = SlowStarts(characters, size);
  QString pieces;
  std::optional<TTextSegment> segment = SegmentAt(lines, 0);
  std::size_t expectedStart = 0;
  for (; segment; segment = NextSegment(lines, *segment)) {
    Check(segment->Start == expectedStart && segment->End >= segment->Start, "the pieces' tiling");
    Check(starts[segment->Start] && starts[segment->End], "a piece's start");
    Check(SegmentAt(lines, segment->Start) == *segment, "SegmentAt at a piece's start");
    if (segment->Start > 0) {
      const auto before = PreviousSegment(lines, *segment);
      Check(before && (before->End == segment->Start || nextLineStart[before->End] == segment->Start), "PreviousSegment");
    }
    AppendShownCharacters(data + segment->Start, segment->End - segment->Start, pieces);
    expectedStart = segment->End;
    if (segment->End < size && nextLineStart[segment->End] > segment->End) {
      pieces += u'\n';
      expectedStart = nextLineStart[segment->End];
    }
  }
  Check(expectedStart == size || (size == 0 && expectedStart == 0), "the pieces' end");
  Check(pieces == SlowText(characters, 0, size), "the pieces' characters");
}

void CheckHeldText(const TTextLines& lines, std::size_t room) {
  const std::string_view text(lines.Data() ? lines.Data() : "", lines.Size());
  const std::string slow = PlainWithBreaks(text, PaneLineBreak);
  Check(HeldTextWithBreaks(lines.Data(), lines.Size(), PaneLineBreak) == slow, "HeldTextWithBreaks");
  Check(HeldTextLength(lines, PaneLineBreak) == slow.size(), "HeldTextLength");
  Check(HeldTextLength(lines, CopyLineBreak) == PlainWithBreaks(text, CopyLineBreak).size(), "HeldTextLength");
  // In chunks of `room` as a save's producer takes it (room >= the break).
  std::string chunked;
  THeldTextReader reader(lines.Data(), lines.Size(), PaneLineBreak);
  while (!reader.AtEnd()) {
    std::size_t filled = 0;
    for (std::string_view piece; filled < room && !(piece = reader.Next(room - filled)).empty();) {
      chunked += piece;
      filled += piece.size();
    }
    Check(filled > 0 && filled <= room, "THeldTextReader's room");
  }
  Check(chunked == slow, "THeldTextReader");
}

char32_t SlowFold(char32_t c, bool matchCase) { return matchCase ? c : QChar::toCaseFolded(c); }

// Every match: at each character start, the needle's characters compared
// with those decoded from there.
std::vector<TTextMatch> SlowMatches(const std::vector<TSlowCharacter>& characters, const QString& needle,
                                    bool matchCase) {
  std::vector<char32_t> wanted;
  for (const uint c : needle.toUcs4()) wanted.push_back(SlowFold(static_cast<char32_t>(c), matchCase));
  std::vector<TTextMatch> matches;
  if (wanted.empty()) return matches;
  for (std::size_t first = 0; first + wanted.size() <= characters.size(); ++first) {
    std::size_t i = 0;
    while (i < wanted.size() && SlowFold(characters[first + i].CodePoint, matchCase) == wanted[i]) ++i;
    if (i == wanted.size()) {
      const TSlowCharacter& end = characters[first + i - 1];
      matches.push_back({characters[first].Start, end.Start + end.Length});
    }
  }
  return matches;
}

void CheckFind(const TTextLines& lines, const QString& needleText, bool matchCase, std::size_t from, std::size_t to,
               std::size_t split) {
  const char* data = lines.Data();
  const std::size_t size = lines.Size();
  const TShownTextNeedle needle(needleText, matchCase);
  const std::vector<TTextMatch> all = SlowMatches(SlowDecode(data, size), needleText, matchCase);
  std::optional<TTextMatch> first, last;
  std::uint64_t before = 0;
  for (const TTextMatch& m : all) {
    if (m.Start >= from && m.Start < to) {
      if (!first) first = m;
      last = m;
    }
    if (m.Start < split) ++before;
  }
  Check(FindFirstMatch(data, size, needle, from, to) == first, "FindFirstMatch");
  Check(FindLastMatch(data, size, needle, from, to) == last, "FindLastMatch");
  const TMatchCount count = CountMatches(data, size, needle, split, {});
  Check(count.Complete && count.Total == all.size() && count.Before == before, "CountMatches");
  constexpr std::size_t Limit = 8;
  std::vector<TTextMatch> inView;
  for (const TTextMatch& m : all)
    if (m.End > from && m.Start < to && inView.size() < Limit) inView.push_back(m);
  Check(MatchesOverlapping(data, size, needle, from, to, Limit) == inView, "MatchesOverlapping");
}

// The input's first bytes say what to do with the text after them:
//  [0] bit 0: filler before the text, bits 1-3 how much, bit 6 to end it
//      near a block of the index's instead of a piece; bits 4-5 the
//      needle's case (0 and 3 as shown, 1 upper, 2 lower);
//  [1] low 4 bits: the held text's chunk room less a break's; high 4 bits:
//      the needle's slice length less one;
//  [2] the needle slice's start, [3] [4] the range searched, [5] the
//      count's split: each a fraction (of 255) of the text after the filler.
constexpr std::size_t ChoiceBytes = 6;
// The filler ends within a few bytes either side of the first piece
// boundary or the first block's end.
constexpr std::size_t FillerSpread = 8;

QString NeedleOf(const std::vector<TSlowCharacter>& characters, std::size_t from, std::size_t to, int letterCase) {
  const QString shown = SlowText(characters, from, to);
  if (letterCase == 1) return shown.toUpper();
  if (letterCase == 2) return shown.toLower();
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < ChoiceBytes) return 0;
  const char* raw = reinterpret_cast<const char*>(input) + ChoiceBytes;
  const std::size_t rawSize = inputSize - ChoiceBytes;
  CheckStarts(raw, rawSize);

  const std::size_t edge = (input[0] & 0x40) ? TTextLines::BlockBytes : PieceBytes;
  const std::size_t filler = (input[0] & 1) ? edge - FillerSpread / 2 + ((input[0] >> 1) & 7) : 0;
  std::string text(filler, 'a');
  text.append(raw, rawSize);
  TTextLines lines;
  lines.Assign(text.data(), text.size());
  CheckLineIndex(lines, "the line index of a copy");
  TTextLines shared;
  shared.Assign(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  CheckLineIndex(shared, "the line index of shared bytes");
  // The same bytes again in a block of their own (a reply posted twice):
  // the lines move to that block, their index as it was; and with one byte
  // changed, the index is of the bytes held, whichever text that is.
  const TSharedBytes again = TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  shared.Assign(again);
  const bool plainText = !text.empty() && std::memchr(text.data(), '\0', text.size()) == nullptr;
  Check(!plainText || shared.Data() == reinterpret_cast<const char*>(again.Data()),
        "the same bytes again are held in the new block");
  CheckLineIndex(shared, "the line index of the same bytes again");
  if (!text.empty()) {
    std::string changed = text;
    changed[input[2] % changed.size()] ^= static_cast<char>(input[3] | 1);
    TTextLines other;
    other.Assign(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    other.Assign(TSharedBytes::CopyOf({reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()}));
    CheckLineIndex(other, "the line index after one byte changed");
  }
  CheckPieces(lines);
  CheckHeldText(lines, PaneLineBreak.size() + (input[1] & 0x0F));

  const std::size_t size = lines.Size();
  const std::size_t base = std::min(filler, size), span = size - base;
  const auto offset = [&](std::uint8_t fraction) { return base + span * fraction / 255; };
  const std::size_t needleStart = offset(input[2]);
  const std::size_t needleEnd = std::min(size, needleStart + 1 + (input[1] >> 4));
  const QString needle = NeedleOf(SlowDecode(lines.Data(), size), needleStart, needleEnd, (input[0] >> 4) & 3);
  for (const bool matchCase : {false, true})
    CheckFind(lines, needle, matchCase, offset(input[3]), offset(input[4]), offset(input[5]));
  return 0;
}
