#pragma once
// The rows a text view shows: each segment (TRowSegments) laid out at the
// view's width (TSegmentLayouts) and cut into the rows its layout wrapped it
// into. A row is named by its segment and a line of that segment's layout,
// so walking the rows lays out only the segments walked through. Every walk
// over rows goes through Move, WalkDown and TopShowing here.

#include "platform/textview/TRowSegments.h"
#include "platform/textview/TSegmentLayouts.h"
#include "platform/textview/TTextLines.h"

#include <QFont>

#include <chrono>
#include <cstddef>
#include <memory>

class TWrappedRows {
public:
  struct TRow {
    TRowSegment Segment;
    int Line = 0;
    bool operator==(const TRow&) const = default;
  };

  // Rows of `text`, which must outlive this.
  explicit TWrappedRows(const TTextLines& text) : FText(&text), FSegments(text) {}

  // Forgets every layout; rows named before are named differently after.
  void Reset(const QFont& font, qreal width);

  std::shared_ptr<const TSegmentLayout> LayoutOf(const TRow& row) { return FSegments.LayoutOf(row.Segment); }
  TRow RowOf(std::size_t offset);
  std::size_t Start(const TRow& row);
  // Where a caret at the row's end stays on the row: its last character
  // start when the row wraps, else the line's end.
  std::size_t CaretEnd(const TRow& row);
  qreal Height(const TRow& row);
  bool Next(TRow& row);
  bool Previous(TRow& row);
  // Moves `row` by `rows` (up when negative) and returns how many it moved:
  // fewer at the text's ends.
  long Move(TRow& row, long rows);
  // The highest row from which `last` is still within `room` of height.
  TRow TopShowing(const TRow& last, qreal room);
  // Visits `row`, whose top edge is at `top`, then each row below it, while
  // `visit(row, top)` returns true and there are rows.
  template <typename Visit>
  void WalkDown(TRow row, qreal top, Visit&& visit) {
    while (visit(row, top)) {
      top += Height(row);
      if (!Next(row)) return;
    }
  }

  // Exact rows: see TRowSegments::Want and Refine. After a Refine that
  // returns true, rows named before are to be found again from their starts.
  void Want(std::size_t offset) { FSegments.Want(offset); }
  bool Refining() const { return FSegments.Refining(); }
  bool Refine(std::chrono::steady_clock::time_point until) { return FSegments.Refine(until); }

  // The character start nearest to `x` on the row, and where `offset` on it is drawn.
  std::size_t OffsetAtX(const TRow& row, qreal x);
  qreal XOf(const TRow& row, std::size_t offset);
  // The caret stops after and before `offset`, over clusters and line breaks.
  std::size_t NextCaretStop(std::size_t offset);
  std::size_t PreviousCaretStop(std::size_t offset);

private:
  const TTextLines* FText;
  TRowSegments FSegments;
};
