/*
 * Steps through wrapped rows and places carets on them, laying out a segment when a row of it is
 * needed. Next and Previous use up the lines of one layout before they cross to the neighbouring
 * segment, and the longer walks are built on them. Qt counts in positions of one layout, so
 * offsets pass through UnitOf on the way in and OffsetOf on the way out.
 */
#include "platform/textview/TWrappedRows.h"

#include "platform/textview/LineBreaks.h"

#include <QTextLine>

void TWrappedRows::Reset(const QFont& font, qreal width) { FSegments.Reset(font, width); }

TWrappedRows::TRow TWrappedRows::RowOf(std::size_t offset) {
  const TRowSegment segment = FSegments.At(offset);
  return {segment, FSegments.LayoutOf(segment)->LineOf(offset)};
}

std::size_t TWrappedRows::Start(const TRow& row) {
  if (FText->Size() == 0) return 0;
  const auto layout = LayoutOf(row);
  if (row.Line >= layout->LineCount()) return row.Segment.End;
  return layout->OffsetOf(layout->Layout.lineAt(row.Line).textStart());
}

std::size_t TWrappedRows::CaretEnd(const TRow& row) {
  const auto layout = LayoutOf(row);
  // Only the last row of a line can hold a caret at its very end. Elsewhere that offset is also
  // the next row's start, so the caret goes one cursor position back: a wrapped row over units 0
  // to 10 ends its caret at 9 if unit 9 is a cluster of its own.
  if (row.Line + 1 >= layout->LineCount() && FSegments.EndsLine(row.Segment)) return row.Segment.End;
  const QTextLine line = layout->Layout.lineAt(row.Line);
  return layout->OffsetOf(layout->Layout.previousCursorPosition(line.textStart() + line.textLength()));
}

qreal TWrappedRows::Height(const TRow& row) { return LayoutOf(row)->Layout.lineAt(row.Line).height(); }

bool TWrappedRows::Next(TRow& row) {
  if (row.Line + 1 < LayoutOf(row)->LineCount()) {
    ++row.Line;
    return true;
  }
  const auto next = FSegments.Next(row.Segment);
  if (!next) return false;
  row = {*next, 0};
  return true;
}

bool TWrappedRows::Previous(TRow& row) {
  if (row.Line > 0) {
    --row.Line;
    return true;
  }
  const auto previous = FSegments.Previous(row.Segment);
  if (!previous) return false;
  row = {*previous, FSegments.LayoutOf(*previous)->LineCount() - 1};
  return true;
}

// Stops at the text's edge with `row` on the last row reached: -3 with two rows above returns -2.
long TWrappedRows::Move(TRow& row, long rows) {
  long moved = 0;
  for (; rows > 0 && Next(row); --rows) ++moved;
  for (; rows < 0 && Previous(row); ++rows) --moved;
  return moved;
}

TWrappedRows::TRow TWrappedRows::TopShowing(const TRow& last, qreal room) {
  TRow top = last;
  room -= Height(last);
  // Walks on a copy, since Previous has moved it before its height is known to fit. With room 50
  // and rows of 20, one row above `last` fits; `last` itself is returned even when it is taller
  // than the room.
  for (TRow above = top; Previous(above);) {
    room -= Height(above);
    if (room < 0) break;
    top = above;
  }
  return top;
}

std::size_t TWrappedRows::OffsetAtX(const TRow& row, qreal x) {
  const auto layout = LayoutOf(row);
  return layout->OffsetOf(layout->Layout.lineAt(row.Line).xToCursor(x));
}

qreal TWrappedRows::XOf(const TRow& row, std::size_t offset) {
  const auto layout = LayoutOf(row);
  return layout->Layout.lineAt(row.Line).cursorToX(layout->UnitOf(offset));
}

std::size_t TWrappedRows::NextCaretStop(std::size_t offset) {
  if (offset >= FText->Size()) return FText->Size();
  const TRowSegment segment = FSegments.At(offset);
  if (offset == segment.End) return offset + FText->LineBreakLengthAt(offset);  // over the line break
  const auto layout = FSegments.LayoutOf(segment);
  return layout->OffsetOf(layout->Layout.nextCursorPosition(layout->UnitOf(offset)));
}

std::size_t TWrappedRows::PreviousCaretStop(std::size_t offset) {
  if (offset == 0) return 0;
  const TRowSegment segment = FSegments.At(offset);
  if (offset == segment.Start) {
    // Back over the break before this line, to the end of the line before.
    if (EndsLineBreak(FText->Data(), FText->Size(), offset - 1)) return FText->LineEndOf(offset - 1);
    // Segments start at cluster starts: the stop before is the previous one's last.
    const TRowSegment previous = FSegments.At(offset - 1);
    const auto layout = FSegments.LayoutOf(previous);
    // Steps back from the previous segment's end, because that end is where the caret already
    // stands.
    return layout->OffsetOf(layout->Layout.previousCursorPosition(layout->UnitOf(previous.End)));
  }
  const auto layout = FSegments.LayoutOf(segment);
  return layout->OffsetOf(layout->Layout.previousCursorPosition(layout->UnitOf(offset)));
}
