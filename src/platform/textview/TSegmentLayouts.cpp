/*
 * Wraps stretches of a line to the pane's width and keeps the results by start offset. Both Get
 * calls look in FKept first and fall back on Make, which writes nothing there, so a walk can call
 * it directly. Reset has to come before the others, since Make reads the text through FText.
 */
#include "platform/textview/TSegmentLayouts.h"

#include "platform/textview/ShownCharacters.h"

#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

// An offset inside a character gives the next one's unit: with ByteOfUnit {0, 1, 3, 4}, relative
// byte 2 gives unit 2.
int TSegmentLayout::UnitOf(std::size_t offset) const {
  const std::size_t relative = std::clamp(offset, Segment.Start, Segment.End) - Segment.Start;
  const auto at = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), relative);
  return static_cast<int>(at - ByteOfUnit.begin());
}

int TSegmentLayout::LineOf(std::size_t offset) const {
  const int unit = UnitOf(offset);
  // Searched from the last row back, so Segment.End falls on the last row even when the line
  // starting there was dropped.
  for (int line = Rows - 1; line > 0; --line)
    if (Layout.lineAt(line).textStart() <= unit) return line;
  return 0;
}

void TSegmentLayouts::Reset(const TTextLines* text, const QFont& font, qreal width) {
  FText = text;
  FFont = font;
  FWidth = width;
  FKept.clear();
  FKeptBytes = 0;
}

std::shared_ptr<const TSegmentLayout> TSegmentLayouts::Get(const TRowSegment& segment) {
  if (const auto found = FKept.constFind(segment.Start); found != FKept.constEnd() && (*found)->Segment == segment)
    return *found;
  return Get(segment.Start, segment.LaidEnd, segment.End == segment.LaidEnd);
}

std::shared_ptr<const TSegmentLayout> TSegmentLayouts::Get(std::size_t start, std::size_t laidEnd, bool keepLastLine) {
  if (const auto found = FKept.constFind(start); found != FKept.constEnd()) {
    if ((*found)->Segment.LaidEnd == laidEnd && (*found)->KeepsLastLine == keepLastLine) return *found;
  }
  // Holders of a shared pointer keep their layout through this clearing.
  if (FKept.size() >= MaxKept || FKeptBytes + (laidEnd - start) > MaxKeptBytes) {
    FKept.clear();
    FKeptBytes = 0;
  }
  auto made = Make(start, laidEnd, keepLastLine);
  // Looked up again because the clearing above may have removed it. A segment tried with a longer
  // laidEnd replaces the one at its start, whose bytes would otherwise be counted twice.
  if (const auto replaced = FKept.constFind(start); replaced != FKept.constEnd())
    FKeptBytes -= (*replaced)->Segment.LaidEnd - start;
  FKept.insert(start, made);
  FKeptBytes += laidEnd - start;
  return made;
}

std::shared_ptr<TSegmentLayout> TSegmentLayouts::Make(std::size_t start, std::size_t laidEnd, bool keepLastLine) const {
  auto made = std::make_shared<TSegmentLayout>();
  AppendShownCharacters(FText->Data() + start, laidEnd - start, made->Characters, &made->ByteOfUnit);
  made->Layout.setText(made->Characters);
  made->Layout.setFont(FFont);
  made->Layout.setCacheEnabled(true);
  // Text without a break chance wraps anywhere in either mode, but wrapping
  // at word boundaries first looks for one to the text's end on every row,
  // which costs twice the shaping of a segment.
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, made->Characters);
  // The finder starts at 0, so a first boundary at the text's end means there is none inside.
  const bool breakFree = breaks.toNextBoundary() == made->Characters.size();
  QTextOption option;
  option.setWrapMode(breakFree ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  made->Layout.setTextOption(option);
  made->Layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = made->Layout.createLine(); line.isValid(); line = made->Layout.createLine()) {
    line.setLineWidth(FWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  made->Layout.endLayout();
  const int lines = made->Layout.lineCount();
  // Five lines without keepLastLine give four rows, and End is where the fifth starts. A single
  // line stays a row, so End equals laidEnd, which tells TRowSegments::Extend to lay out more.
  made->Rows = keepLastLine || lines < 2 ? lines : lines - 1;
  made->KeepsLastLine = keepLastLine;
  made->Segment.Start = start;
  made->Segment.LaidEnd = laidEnd;
  made->Segment.End = made->Rows == lines
                          ? laidEnd
                          : start + made->ByteOfUnit[static_cast<std::size_t>(made->Layout.lineAt(made->Rows).textStart())];
  made->Height = made->Rows == lines ? y : made->Layout.lineAt(made->Rows).y();
  return made;
}
