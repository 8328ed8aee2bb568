#pragma once
// The laid-out segments of a text view, made when a segment comes into view
// and kept while the width, font and text stay: each one its characters, the
// byte each UTF-16 unit starts at, and a QTextLayout wrapped to the width, so
// shaping, combining marks, right-to-left runs and CJK draw as Qt draws them.
// A few screens' worth is kept; the rest is made again on demand.

#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <vector>

struct TSegmentLayout {
  TTextSegment Segment;
  QString Characters;
  std::vector<std::uint32_t> ByteOfUnit;  // one per unit, then the segment's length
  QTextLayout Layout;
  qreal Height = 0;

  int LineCount() const { return Layout.lineCount(); }
  // The unit a byte offset (from the text's start) falls on, and back.
  int UnitOf(std::size_t offset) const;
  std::size_t OffsetOf(int unit) const { return Segment.Start + ByteOfUnit[static_cast<std::size_t>(unit)]; }
  // Which laid-out line holds a byte offset of this segment.
  int LineOf(std::size_t offset) const;
};

class TSegmentLayouts {
public:
  // Forgets every layout when one of these changes.
  void Reset(const TTextLines* text, const QFont& font, qreal width);
  std::shared_ptr<const TSegmentLayout> Get(const TTextSegment& segment);

private:
  static constexpr qsizetype MaxKept = 512;

  const TTextLines* FText = nullptr;
  QFont FFont;
  qreal FWidth = 0;
  QHash<std::size_t, std::shared_ptr<TSegmentLayout>> FKept;  // by segment start
};
