#pragma once
// The laid-out segments of a text view, made when a segment comes into view
// and kept while the width, font and text stay: each one its characters, the
// byte each UTF-16 unit starts at, and a QTextLayout wrapped to the width, so
// shaping, combining marks, right-to-left runs and CJK draw as Qt draws them.
// A few screens' worth is kept; the rest is made again on demand.
//
// A segment's rows need not end where its laid-out text does: a segment cut
// out of a long line drops its last line, which its cut made short, and the
// next segment starts with that line's text instead (TRowSegments).

#include "platform/textview/TTextLines.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One stretch of a line laid out together. Its rows cover [Start, End); the
// layout holds [Start, LaidEnd), where LaidEnd >= End.
struct TRowSegment {
  std::size_t Start = 0, End = 0, LaidEnd = 0;
  bool operator==(const TRowSegment&) const = default;
};

struct TSegmentLayout {
  TRowSegment Segment;
  QString Characters;
  std::vector<std::uint32_t> ByteOfUnit;  // one per unit, then the laid length
  QTextLayout Layout;
  bool KeepsLastLine = true;
  int Rows = 0;      // the layout's lines that are rows of this segment
  qreal Height = 0;  // of those rows

  int LineCount() const { return Rows; }
  // The unit a byte offset (from the text's start) falls on, and back.
  int UnitOf(std::size_t offset) const;
  std::size_t OffsetOf(int unit) const { return Segment.Start + ByteOfUnit[static_cast<std::size_t>(unit)]; }
  // Which row holds a byte offset of this segment.
  int LineOf(std::size_t offset) const;
};

class TSegmentLayouts {
public:
  // Forgets every layout when one of these changes.
  void Reset(const TTextLines* text, const QFont& font, qreal width);
  // The layout of [start, laidEnd). With `keepLastLine` false, its last line
  // is not a row (when there are two lines or more) and the segment ends
  // where that line starts.
  std::shared_ptr<const TSegmentLayout> Get(std::size_t start, std::size_t laidEnd, bool keepLastLine);
  // The layout a segment named before was made from.
  std::shared_ptr<const TSegmentLayout> Get(const TRowSegment& segment);
  // The layout Get would make, made without keeping it (a walk over rows
  // that are not on screen must not push out those that are).
  std::shared_ptr<TSegmentLayout> Make(std::size_t start, std::size_t laidEnd, bool keepLastLine) const;

private:
  static constexpr qsizetype MaxKept = 512;
  // A layout takes some 45 bytes for each byte of text it lays out: kept
  // layouts of more text than this, a few screens of one long line, are
  // forgotten together.
  static constexpr std::size_t MaxKeptBytes = std::size_t{128} << 10;

  const TTextLines* FText = nullptr;
  QFont FFont;
  qreal FWidth = 0;
  QHash<std::size_t, std::shared_ptr<TSegmentLayout>> FKept;  // by segment start
  std::size_t FKeptBytes = 0;                                  // laid out by those kept
};
