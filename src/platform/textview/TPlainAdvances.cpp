#include "platform/textview/TPlainAdvances.h"

#include "platform/textview/ShownCharacters.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// QTextLayout's fixed point: 1/64 pixel.
constexpr qreal FixedPerPixel = 64;

bool IsPlainCandidate(char32_t code) {
  const bool asciiLetterOrDigit =
      (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
  // Latin-1's letters, U+00C0 to U+00FF but for the signs × and ÷.
  const bool latin1Letter = code >= 0xC0 && code <= 0xFF && code != 0xD7 && code != 0xF7;
  return asciiLetterOrDigit || latin1Letter;
}

std::int32_t ToFixed(qreal pixels) { return static_cast<std::int32_t>(std::lround(pixels * FixedPerPixel)); }

}  // namespace

void TPlainAdvances::Reset(const QFont& font) {
  if (FMeasuring && font == FFont) return;
  FFont = font;
  FMeasuring = true;
  FLeastOverhang = std::max(0, ToFixed(-QFontMetricsF(font).minRightBearing()));
  for (char32_t code = 0; code < FSlot.size(); ++code) FSlot[code] = IsPlainCandidate(code) ? Unmeasured : NotPlain;
  FPlain.clear();
}

std::int16_t TPlainAdvances::SlotOf(char32_t code) {
  if (code >= FSlot.size()) return NotPlain;
  const std::int16_t slot = FSlot[code];
  if (slot != Unmeasured) return slot;
  // The probe Measure lays out first: the character beside each measured one and itself.
  if (2 * FPlain.size() + 2 > FProbeUnitsLeft) return Unmeasured;
  return FSlot[code] = Measure(code);
}

// Lays out the character after and before each plain one and itself
// ("c x1 c x2 ... xn c c") and keeps its advance before each and theirs
// before it, if the layout proves it plain. A pair the font joins into one
// glyph (fi, ff) is left out and laid out again without it, and such a pair
// is never summed.
std::int16_t TPlainAdvances::Measure(char32_t code) {
  if (FPlain.size() >= MaxPlain) return NotPlain;
  const QChar character(static_cast<char16_t>(code));
  if (!QRawFont::fromFont(FFont).supportsCharacter(character)) return NotPlain;
  const auto slot = static_cast<std::int16_t>(FPlain.size());
  std::vector<char16_t> partners = FPlain;
  bool besideItself = true;
  for (std::size_t attempt = 0; attempt <= MaxJoinedPartners; ++attempt) {
    QString probe(character);
    for (const char16_t other : partners) {
      probe += QChar(other);
      probe += character;
    }
    if (besideItself) probe += character;
    FProbeUnitsLeft -= std::min(FProbeUnitsLeft, static_cast<std::size_t>(probe.size()));

    QTextLayout layout(probe, FFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine laid = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) return NotPlain;
    // Each character its own glyph, the character map's: nothing substituted.
    // Before the first glyph that is not, each glyph is its character's.
    const QList<quint32> glyphs = runs[0].glyphIndexes(), mapped = runs[0].rawFont().glyphIndexesForString(probe);
    qsizetype joined = 0;
    while (joined < glyphs.size() && joined < mapped.size() && glyphs[joined] == mapped[joined]) ++joined;
    if (joined < mapped.size() || glyphs.size() != mapped.size()) {
      if (joined + 1 >= probe.size()) return NotPlain;
      const char16_t partner = (probe[joined] == character ? probe[joined + 1] : probe[joined]).unicode();
      if (partner == character.unicode()) {
        if (!besideItself) return NotPlain;
        besideItself = false;
      } else {
        const auto found = std::find(partners.begin(), partners.end(), partner);
        if (found == partners.end()) return NotPlain;
        partners.erase(found);
      }
      continue;
    }
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, probe);
    if (breaks.toNextBoundary() != probe.size()) return NotPlain;
    const QList<QPointF> positions = runs[0].positions();
    for (const QPointF& at : positions)
      if (at.y() != positions[0].y()) return NotPlain;

    const auto slotAt = [&](qsizetype unit) {
      return unit % 2 == 0 || unit + 1 == probe.size() ? slot : FSlot[probe[unit].unicode()];
    };
    std::vector<std::pair<std::size_t, std::int32_t>> measured;
    for (qsizetype unit = 0; unit + 1 < positions.size(); ++unit) {
      const std::int32_t advance = ToFixed(positions[unit + 1].x() - positions[unit].x());
      if (advance <= 0) return NotPlain;  // a row of such could not end; and 0 is kept for joined pairs
      measured.emplace_back(PairOf(slotAt(unit), slotAt(unit + 1)), advance);
    }
    // The last glyph's advance; the line's natural width would add its overhang.
    const std::int32_t alone =
        ToFixed(laid.cursorToX(static_cast<int>(probe.size())) - laid.cursorToX(static_cast<int>(probe.size() - 1)));
    if (alone <= 0) return NotPlain;
    for (std::int16_t other = 0; other <= slot; ++other)
      FAdvance[PairOf(slot, other)] = FAdvance[PairOf(other, slot)] = Joined;
    for (const auto& [pair, advance] : measured) FAdvance[pair] = advance;
    FAlone[static_cast<std::size_t>(slot)] = alone;
    FOverhang[static_cast<std::size_t>(slot)] = std::max(0, ToFixed(-QFontMetricsF(FFont).rightBearing(character)));
    FPlain.push_back(static_cast<char16_t>(code));
    return slot;
  }
  return NotPlain;
}

std::optional<std::size_t> TPlainAdvances::RowEnd(const char* data, std::size_t from, std::size_t lineEnd,
                                                  qreal width) {
  // As QTextLine::setLineWidth takes it into fixed point.
  const auto limit = static_cast<std::int64_t>(width * FixedPerPixel);
  if (from >= lineEnd) return std::nullopt;  // no row left to end, and no byte to read there
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  FProbeUnitsLeft = MaxProbeUnitsPerRow;
  TShownCharacter character = DecodeShownCharacter(bytes + from, lineEnd - from);
  std::int16_t slot = SlotOf(character.CodePoint);
  std::int64_t used = 0;
  for (std::size_t at = from;;) {
    if (slot < 0) return std::nullopt;
    const std::size_t next = at + character.Length;
    TShownCharacter after{};
    std::int16_t afterSlot = NotPlain;
    if (next < lineEnd) {
      after = DecodeShownCharacter(bytes + next, lineEnd - next);
      afterSlot = SlotOf(after.CodePoint);
      if (afterSlot < 0) return std::nullopt;
    }
    const std::int32_t advance =
        next < lineEnd ? FAdvance[PairOf(slot, afterSlot)] : FAlone[static_cast<std::size_t>(slot)];
    if (advance == Joined) return std::nullopt;
    // A row holds its first cluster whatever its width; its overhang counts
    // only where the font's least one would not fit.
    const std::int64_t fitted = used + advance;
    const std::int32_t overhang = fitted + FLeastOverhang > limit ? FOverhang[static_cast<std::size_t>(slot)] : 0;
    if (at > from && fitted + overhang > limit) return at;
    if (next >= lineEnd) return std::nullopt;  // the line's last row
    used += advance;
    at = next;
    character = after;
    slot = afterSlot;
  }
}
