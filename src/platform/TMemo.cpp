/*
 * Shows a large read-only text with wrapping, selection, keyboard and mouse control, laying out
 * only the segments it needs. Positions in the text are byte offsets, while a segment's layout
 * counts in units of its own character string; UnitOf and OffsetOf convert between the two. A row
 * is a segment plus a line number within its layout, and the view hangs on one such row, FTop.
 * Input handlers turn keys or points into offsets and pass them to MoveCaret or ScrollRows, which
 * end in SetTop when the view has to move. A change of text, width or font must go through
 * Relayout, because rows and the cached EndTop hold for one wrapping only.
 */
#include "platform/TMemo.h"

#include "platform/ShownCharacters.h"
#include "platform/TMemoAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Line breaks are held as a single '\n' and leave the control as CR LF, in Text as well as in
// SelectedText.
constexpr char LineBreak[] = "\r\n";
// Space between the pane's edges and its text.
constexpr int TextMargin = 4;
// The scroll bar's value is the top row's byte offset shifted right so that
// the largest offset stays well inside an int.
constexpr std::size_t MaxScrollValue = std::size_t{1} << 30;
constexpr int WheelRowsPerNotch = 3;
constexpr int WheelNotch = 120;
constexpr int DragScrollIntervalMs = 50;
constexpr char CopyCaption[] = "&Copy";
constexpr char SelectAllCaption[] = "Select All";
// The segments one Ctrl+Left or Ctrl+Right looks through for a word's edge:
// a screen or a few of short lines, or 128 KiB of one line.
constexpr std::size_t WordSearchSegments = 64;

}  // namespace

// The vertical bar is permanently on so that its coming and going cannot change the text width and
// wrap everything anew. Rows wrap to the pane, so no horizontal bar is needed.
TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  TMemoAccessible::Install();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { ScrollBarAction(action); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { ScrollBarMoved(value); });
  Relayout();
}

// When Assign returns false, the caret, selection and scroll position all stay as they were.
void TMemo::SetText(std::string_view bytes) {
  if (!FText.Assign(bytes.data(), bytes.size())) return;
  // Finds the smallest shift that brings the size down to 2^30 or less. A text of 3 * 2^30 bytes
  // needs a shift of 2: one step leaves 1.5 * 2^30, two leave 0.75 * 2^30.
  FScrollShift = 0;
  while ((FText.Size() >> FScrollShift) > MaxScrollValue) ++FScrollShift;
  FAnchor = FCaret = 0;
  FCaretX.reset();
  FDragging = false;
  FDragScroll.stop();
  // Back to the first row before Relayout, which asks for the offset of FTop and would otherwise
  // look up a segment of the old text.
  FTop = TRow{};
  Relayout();
  if (QAccessible::isActive()) {
    // Without the texts: a reader asks the text interface for what it reads,
    // and a whole reply in the event would be a copy of every byte.
    QAccessibleTextUpdateEvent changed(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&changed);
  }
  NotifyCaret();
}

std::string TMemo::Text() const {
  std::string out;
  // Each '\n' grows by one byte, so the line count is enough extra room.
  out.reserve(FText.Size() + FText.LineCount());
  const char* bytes = FText.Data();
  for (std::size_t at = 0; at < FText.Size(); ++at) {
    if (bytes[at] == '\n')
      out += LineBreak;
    else
      out += bytes[at];
  }
  return out;
}

QString TMemo::ShownText() const {
  QString out;
  AppendShownCharacters(FText.Data(), FText.Size(), out);
  return out;
}

// In "ab\ncd" the selection from 1 to 4 gives "b", CR LF and "c": three bytes plus one break,
// which is the four characters reserved.
QString TMemo::SelectedText() const {
  const std::size_t start = SelectionStart(), end = SelectionEnd();
  QString out;
  // Line by line: each break becomes CR LF without a second copy of the text.
  out.reserve(static_cast<qsizetype>(end - start + FText.LineOf(end) - FText.LineOf(start)));
  const char* bytes = FText.Data();
  for (std::size_t at = start; at < end;) {
    const void* found = std::memchr(bytes + at, '\n', end - at);
    const std::size_t lineEnd = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : end;
    AppendShownCharacters(bytes + at, lineEnd - at, out);
    // A selection ending inside a line gets no break after its last piece; one ending just past a
    // '\n' has had its break added already.
    if (lineEnd == end) break;
    out += QLatin1StringView(LineBreak);
    at = lineEnd + 1;
  }
  return out;
}

void TMemo::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

// Sets the caret directly instead of through MoveCaret, so the view stays where it is and does not
// jump to the end of the text.
void TMemo::SelectAll() {
  FAnchor = 0;
  FCaret = FText.Size();
  viewport()->update();
  NotifyCaret();
}

void TMemo::Select(std::size_t anchor, std::size_t caret) {
  FAnchor = CharacterStart(anchor);
  MoveCaret(caret, true);
}

// Moves an offset inside a multi-byte character back to that character's first byte, and one past
// the end to the end. Anchor and caret pass through here so that a selection never cuts a
// character in two.
std::size_t TMemo::CharacterStart(std::size_t offset) const {
  return offset >= FText.Size() ? FText.Size() : CharacterStartAtOrBefore(FText.Data(), 0, offset);
}

qreal TMemo::TextWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * TextMargin); }

// The top row's byte offset is taken before the layouts are reset, since its line number means
// nothing under the new wrapping. The row now holding that byte becomes the top, so the reader
// keeps the same place in the text.
void TMemo::Relayout() {
  const std::size_t top = RowStart(FTop);
  FLayouts.Reset(&FText, font(), TextWidth());
  FEndTop.reset();
  FTop = RowOf(std::min(top, FText.Size()));
  SetTop(FTop);
}

std::shared_ptr<const TSegmentLayout> TMemo::LayoutOf(const TTextSegment& segment) { return FLayouts.Get(segment); }

std::size_t TMemo::RowStart(const TRow& row) {
  if (FText.Size() == 0) return 0;
  const auto layout = LayoutOf(row.Segment);
  // A line number beyond the layout counts as the segment's end, so lineAt is not asked for a line
  // that does not exist.
  if (row.Line >= layout->LineCount()) return row.Segment.End;
  return layout->OffsetOf(layout->Layout.lineAt(row.Line).textStart());
}

TMemo::TRow TMemo::RowOf(std::size_t offset) {
  const TTextSegment segment = SegmentAt(FText, offset);
  return {segment, LayoutOf(segment)->LineOf(offset)};
}

bool TMemo::NextRow(TRow& row) {
  if (row.Line + 1 < LayoutOf(row.Segment)->LineCount()) {
    ++row.Line;
    return true;
  }
  const auto next = NextSegment(FText, row.Segment);
  if (!next) return false;
  row = {*next, 0};
  return true;
}

bool TMemo::PreviousRow(TRow& row) {
  if (row.Line > 0) {
    --row.Line;
    return true;
  }
  const auto previous = PreviousSegment(FText, row.Segment);
  if (!previous) return false;
  row = {*previous, LayoutOf(*previous)->LineCount() - 1};
  return true;
}

qreal TMemo::RowHeight(const TRow& row) { return LayoutOf(row.Segment)->Layout.lineAt(row.Line).height(); }

// The lowest top row that still fills the pane, found by walking up from the last row. With a
// height of 108, margins of 4 and rows of 20, the last row leaves 80 and four more fit, so five
// rows show. A last row taller than the pane is still returned. The result is cached until
// Relayout.
TMemo::TRow TMemo::EndTop() {
  if (FEndTop) return *FEndTop;
  TRow row = RowOf(FText.Size());
  qreal room = viewport()->height() - 2 * TextMargin - RowHeight(row);
  for (TRow above = row; PreviousRow(above);) {
    room -= RowHeight(above);
    if (room < 0) break;
    row = above;
  }
  FEndTop = row;
  return row;
}

// An estimate from the font's line spacing, not from the real row heights. It is at least 1, so
// that a page step moves even in a tiny pane.
int TMemo::VisibleRows() {
  const qreal rowHeight = std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
  return std::max(1, static_cast<int>((viewport()->height() - 2 * TextMargin) / rowHeight));
}

// Every programmatic scroll ends here. Tops beyond EndTop are pulled back so that no empty space
// opens below the text.
void TMemo::SetTop(const TRow& top) {
  FTop = top;
  if (RowStart(FTop) > RowStart(EndTop())) FTop = EndTop();
  SyncScrollBar();
  viewport()->update();
}

// Positive counts go down and stop at EndTop; negative ones go up and stop at the first row.
// Either way the work ends at the edge, however large the count.
void TMemo::ScrollRows(long rows) {
  TRow top = FTop;
  const std::size_t end = RowStart(EndTop());
  for (; rows > 0 && RowStart(top) < end && NextRow(top); --rows) {
  }
  for (; rows < 0 && PreviousRow(top); ++rows) {
  }
  SetTop(top);
}

void TMemo::ScrollToOffset(std::size_t offset) { SetTop(RowOf(std::min(offset, FText.Size()))); }

void TMemo::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // setRange and setValue emit valueChanged. Without this flag ScrollBarMoved would take the bar's
  // rounded value for a user's move and shift the top row.
  FSyncingScrollBar = true;
  const int maximum = static_cast<int>(RowStart(EndTop()) >> FScrollShift);
  bar->setRange(0, maximum);
  // The thumb's share of the bar: the bytes of the rows on screen.
  TRow last = FTop;
  for (int rows = VisibleRows(); rows > 0 && NextRow(last); --rows) {
  }
  const std::size_t onScreen = std::max<std::size_t>(1, RowStart(last) - RowStart(FTop)) >> FScrollShift;
  bar->setPageStep(static_cast<int>(std::clamp<std::size_t>(onScreen, 1, INT_MAX / 2)));
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(RowStart(FTop) >> FScrollShift));
  FSyncingScrollBar = false;
}

// Qt calls this after moving the slider position but before that position becomes the value, so
// setting the position here replaces Qt's own step.
void TMemo::ScrollBarAction(int action) {
  long rows = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: rows = 1; break;
    case QAbstractSlider::SliderSingleStepSub: rows = -1; break;
    case QAbstractSlider::SliderPageStepAdd: rows = VisibleRows(); break;
    case QAbstractSlider::SliderPageStepSub: rows = -VisibleRows(); break;
    default: return;  // drags and jumps go by value
  }
  ScrollRows(rows);
  // The action's own step is in bytes; the rows moved win.
  verticalScrollBar()->setSliderPosition(static_cast<int>(RowStart(FTop) >> FScrollShift));
}

void TMemo::ScrollBarMoved(int value) {
  // A value that already stands for the current top is ignored, as the shift loses low bits. With
  // a shift of 2, a top at 4098 shows as 1024, which would map back to 4096 and perhaps to an
  // earlier row.
  if (FSyncingScrollBar || value == static_cast<int>(RowStart(FTop) >> FScrollShift)) return;
  const TRow end = EndTop();
  const std::size_t offset = static_cast<std::size_t>(value) << FScrollShift;
  // The bar's maximum goes straight to EndTop for the same reason: an end row at 4099 gives a
  // maximum of 1024, and 1024 << 2 is only 4096, so the last rows could stay out of reach.
  FTop = value >= verticalScrollBar()->maximum() || offset >= RowStart(end) ? end : RowOf(offset);
  viewport()->update();
}

// Walks down from FTop, adding real row heights. A point above the text gives the top row and one
// below the text gives the last row, so there is a row for every y.
TMemo::TRow TMemo::RowAtY(qreal y, qreal* rowTop) {
  TRow row = FTop;
  qreal top = TextMargin;
  while (top + RowHeight(row) <= y) {
    TRow next = row;
    if (!NextRow(next)) break;
    top += RowHeight(row);
    row = next;
  }
  if (rowTop) *rowTop = top;
  return row;
}

std::size_t TMemo::OffsetAt(QPoint point) {
  if (point.y() < TextMargin) {
    // Above the view: rows before the top, one for each row height.
    return RowStart(FTop) == 0 && point.y() < 0 ? 0 : RowStart(FTop);
  }
  const TRow row = RowAtY(point.y(), nullptr);
  const auto layout = LayoutOf(row.Segment);
  const QTextLine line = layout->Layout.lineAt(row.Line);
  return layout->OffsetOf(line.xToCursor(point.x() - TextMargin));
}

// Returns an empty rectangle for a character that is not on screen. A row above the top is never
// met on the way down, so that case ends at the pane's lower edge.
QRect TMemo::CharacterRect(std::size_t offset) {
  qreal top = TextMargin;
  TRow row = FTop;
  const qreal bottom = viewport()->height();
  const TRow wanted = RowOf(offset);
  for (;;) {
    if (row.Segment == wanted.Segment && row.Line == wanted.Line) {
      const auto layout = LayoutOf(row.Segment);
      const QTextLine line = layout->Layout.lineAt(row.Line);
      const int unit = layout->UnitOf(offset);
      const qreal x = line.cursorToX(unit);
      const qreal next = unit + 1 <= line.textStart() + line.textLength() ? line.cursorToX(unit + 1) : x;
      // In right-to-left text the next position lies to the left, hence the minimum and the
      // absolute difference. At a row's end both positions are equal and the width becomes 1.
      return QRectF(TextMargin + std::min(x, next), top, std::max<qreal>(1, std::abs(next - x)), line.height()).toRect();
    }
    top += RowHeight(row);
    if (top >= bottom || !NextRow(row)) return {};
  }
}

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect clip = event->rect();
  const std::size_t selectionStart = SelectionStart(), selectionEnd = SelectionEnd();
  const bool caretShown = hasFocus();
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  painter.setPen(palette().color(QPalette::Text));

  qreal y = TextMargin;
  TTextSegment segment = FTop.Segment;
  int firstLine = FTop.Line;
  while (y < viewport()->height()) {
    const auto layout = LayoutOf(segment);
    // The whole segment is drawn, moved up so that its first visible line lands on y. If that line
    // is at 40 in the layout and y is 4, the origin is -36 and the earlier lines fall above the
    // text area.
    const QPointF at(TextMargin, y - layout->Layout.lineAt(firstLine).y());
    QList<QTextLayout::FormatRange> selections;
    // Both ends are clipped to the segment before UnitOf. A line break lies outside its segment,
    // so a selected empty line shows no highlight.
    if (selectionStart < segment.End && selectionEnd > segment.Start) {
      const int from = layout->UnitOf(std::max(selectionStart, segment.Start));
      const int to = layout->UnitOf(std::min(selectionEnd, segment.End));
      selections.append({from, to - from, selected});
    }
    layout->Layout.draw(&painter, at, selections, QRectF(clip));
    // SegmentAt names one owner for an offset, so a caret on the seam between two pieces of a long
    // line is drawn in one of them, not in both.
    if (caretShown && SegmentAt(FText, FCaret) == segment)
      layout->Layout.drawCursor(&painter, at, layout->UnitOf(FCaret), 1);
    y += layout->Height - layout->Layout.lineAt(firstLine).y();
    const auto next = NextSegment(FText, segment);
    if (!next) break;
    segment = *next;
    firstLine = 0;
  }
}

// A new width changes the wrapping and a new height changes EndTop, so both need the full
// Relayout.
void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Relayout();
}

// Inside a segment the layout decides the step, so a base letter and its combining marks are
// crossed together. The offset at the end of a line is its break, which is one byte.
std::size_t TMemo::NextCharacter(std::size_t offset) {
  if (offset >= FText.Size()) return FText.Size();
  const TTextSegment segment = SegmentAt(FText, offset);
  if (offset == segment.End) return offset + 1;  // over the line break
  const auto layout = LayoutOf(segment);
  return layout->OffsetOf(layout->Layout.nextCursorPosition(layout->UnitOf(offset)));
}

std::size_t TMemo::PreviousCharacter(std::size_t offset) {
  if (offset == 0) return 0;
  const TTextSegment segment = SegmentAt(FText, offset);
  // At a segment's start the step depends on what comes before. After a '\n' it lands on the
  // break, as from 3 to 2 in "ab\ncd"; otherwise a long line was split here and the previous
  // piece's last character is crossed.
  if (offset == segment.Start) {
    if (FText.Data()[offset - 1] == '\n') return offset - 1;
    const auto previous = SegmentAt(FText, offset - 1);
    const auto layout = LayoutOf(previous);
    return layout->OffsetOf(layout->Layout.previousCursorPosition(static_cast<int>(layout->Characters.size())));
  }
  const auto layout = LayoutOf(segment);
  return layout->OffsetOf(layout->Layout.previousCursorPosition(layout->UnitOf(offset)));
}

// FCaretX remembers the x where a run of vertical moves began, so passing through a short row does
// not lose the column. Other keys and mouse presses clear it. Going past the first or last row
// gives the start or end of the text.
std::size_t TMemo::VerticalMove(std::size_t offset, long rows) {
  TRow row = RowOf(offset);
  auto layout = LayoutOf(row.Segment);
  if (!FCaretX) FCaretX = layout->Layout.lineAt(row.Line).cursorToX(layout->UnitOf(offset));
  for (; rows > 0; --rows)
    if (!NextRow(row)) return FText.Size();
  for (; rows < 0; ++rows)
    if (!PreviousRow(row)) return 0;
  layout = LayoutOf(row.Segment);
  const QTextLine line = layout->Layout.lineAt(row.Line);
  int unit = line.xToCursor(*FCaretX);
  // The end of a wrapped row is the next row's start: stay on this row.
  if (row.Line + 1 < layout->LineCount() && unit >= line.textStart() + line.textLength())
    unit = layout->Layout.previousCursorPosition(line.textStart() + line.textLength());
  return layout->OffsetOf(unit);
}

// The repaint is asked for here because EnsureCaretVisible returns without one when the caret's
// row already fits on the screen.
void TMemo::MoveCaret(std::size_t caret, bool keepAnchor) {
  FCaret = CharacterStart(caret);
  if (!keepAnchor) FAnchor = FCaret;
  EnsureCaretVisible();
  viewport()->update();
  NotifyCaret();
}

// Scrolls as little as possible: a caret above the view gets the top row, one below gets the last
// row that fits whole, and one already in view moves nothing. A row cut off at the lower edge
// counts as below.
void TMemo::EnsureCaretVisible() {
  const TRow caretRow = RowOf(FCaret);
  const std::size_t caretRowStart = RowStart(caretRow);
  if (caretRowStart < RowStart(FTop)) {
    SetTop(caretRow);
    return;
  }
  // Within the screen from the top? Else the caret's row becomes the last one.
  qreal room = viewport()->height() - 2 * TextMargin;
  TRow row = FTop;
  for (;;) {
    room -= RowHeight(row);
    if (room < 0) break;
    if (row.Segment == caretRow.Segment && row.Line == caretRow.Line) return;
    if (!NextRow(row)) return;
  }
  TRow top = caretRow;
  room = viewport()->height() - 2 * TextMargin - RowHeight(top);
  for (TRow above = top; PreviousRow(above);) {
    room -= RowHeight(above);
    if (room < 0) break;
    top = above;
  }
  SetTop(top);
}

// The position comes from the text interface, not from FCaret, so the event uses the same count as
// the interface a screen reader will then query.
void TMemo::NotifyCaret() {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
  if (!accessible || !accessible->textInterface()) return;
  QAccessibleTextCursorEvent moved(this, accessible->textInterface()->cursorPosition());
  QAccessible::updateAccessibility(&moved);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                        event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
  if (!vertical) FCaretX.reset();
  // On a wrapped row, End stops before the row's last character, because the offset after it
  // belongs to the next row and the caret would appear there. Only a segment's last row can use
  // its true end.
  const auto rowEnds = [this](bool end) {
    const TRow row = RowOf(FCaret);
    const auto layout = LayoutOf(row.Segment);
    const QTextLine line = layout->Layout.lineAt(row.Line);
    if (!end) return layout->OffsetOf(line.textStart());
    if (row.Line + 1 == layout->LineCount()) return row.Segment.End;
    return layout->OffsetOf(layout->Layout.previousCursorPosition(line.textStart() + line.textLength()));
  };
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The memo takes Enter: it must not reach the window's default button.
      event->accept();
      return;
    // Without Shift, Left and Right first end a selection at its near edge.
    case Qt::Key_Left:
      if (control)
        MoveCaret(WordStartBefore(FCaret), extend);
      else
        MoveCaret(HasSelection() && !extend ? SelectionStart() : PreviousCharacter(FCaret), extend);
      break;
    case Qt::Key_Right:
      if (control)
        MoveCaret(WordEndAfter(FCaret), extend);
      else
        MoveCaret(HasSelection() && !extend ? SelectionEnd() : NextCharacter(FCaret), extend);
      break;
    case Qt::Key_Up: MoveCaret(VerticalMove(FCaret, -1), extend); break;
    case Qt::Key_Down: MoveCaret(VerticalMove(FCaret, 1), extend); break;
    // The view scrolls first and the caret follows by the same number of rows, so it keeps about
    // its height on the screen unless an end of the text is reached.
    case Qt::Key_PageUp:
      ScrollRows(-VisibleRows());
      MoveCaret(VerticalMove(FCaret, -VisibleRows()), extend);
      break;
    case Qt::Key_PageDown:
      ScrollRows(VisibleRows());
      MoveCaret(VerticalMove(FCaret, VisibleRows()), extend);
      break;
    case Qt::Key_Home: MoveCaret(control ? 0 : rowEnds(false), extend); break;
    case Qt::Key_End: MoveCaret(control ? FText.Size() : rowEnds(true), extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FCaretX.reset();
  FDragging = true;
  FDragPoint = event->position().toPoint();
  MoveCaret(OffsetAt(FDragPoint), event->modifiers() & Qt::ShiftModifier);
}

// Inside the pane the caret follows the pointer. Outside it the timer takes over, so scrolling
// goes on while the mouse is still; a running timer is not restarted, as steady movement would
// keep putting off its next tick.
void TMemo::ExtendDragTo(QPoint point) {
  FDragPoint = point;
  const QRect inside = viewport()->rect();
  if (point.y() < inside.top() || point.y() >= inside.bottom()) {
    if (!FDragScroll.isActive()) FDragScroll.start(DragScrollIntervalMs, this);
    return;
  }
  FDragScroll.stop();
  MoveCaret(OffsetAt(point), true);
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging && (event->buttons() & Qt::LeftButton)) ExtendDragTo(event->position().toPoint());
}

void TMemo::mouseReleaseEvent(QMouseEvent*) {
  FDragging = false;
  FDragScroll.stop();
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() != FDragScroll.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  // The pointer is above or below the pane: the farther away, the more rows
  // each tick, and the caret goes with them.
  const bool up = FDragPoint.y() < 0;
  const int beyond = up ? -FDragPoint.y() : FDragPoint.y() - viewport()->height();
  const qreal rowHeight = std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
  // With rows of 20, a pointer 45 below the pane scrolls 1 + 2 = 3 rows at each tick.
  const long rows = 1 + static_cast<long>(beyond / rowHeight);
  ScrollRows(up ? -rows : rows);
  const std::size_t edge = up ? RowStart(FTop) : OffsetAt(QPoint(FDragPoint.x(), viewport()->height() - TextMargin - 1));
  // Set directly because MoveCaret would scroll again to bring a partly shown bottom row fully
  // into view, on top of the rows just scrolled.
  FCaret = CharacterStart(edge);
  viewport()->update();
  NotifyCaret();
}

// Word edges are looked for segment by segment, so a piece's edge within a
// long word counts as one; going back from a line's start continues at the
// end of the line before. A reply may hold megabytes without a word edge
// (empty lines, a run of dots), so one move looks through WordSearchSegments
// at most and stops where it got to, as an editor does inside an enormous
// word; pressing again goes on from there.
std::size_t TMemo::WordStartBefore(std::size_t offset) {
  std::size_t at = offset;
  for (std::size_t passed = 0; at > 0 && passed < WordSearchSegments; ++passed) {
    const TTextSegment segment = SegmentAt(FText, at - 1);
    if (segment.Start < segment.End) {  // an empty line has no edge, and needs no layout to say so
      const auto layout = LayoutOf(segment);
      QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout->Characters);
      words.setPosition(layout->UnitOf(at));
      // The search starts strictly before the position, and boundaries that only end a word are
      // passed over. In "foo bar", offset 6 goes to 4, and 4 goes past 3 to 0.
      while (words.toPreviousBoundary() >= 0)
        if (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
          return layout->OffsetOf(static_cast<int>(words.position()));
    }
    // No word starts in this segment, so the next pass looks up the one holding the byte before
    // it.
    at = segment.Start;
  }
  return at;
}

std::size_t TMemo::WordEndAfter(std::size_t offset) {
  std::size_t at = offset;
  for (std::size_t passed = 0; at < FText.Size() && passed < WordSearchSegments; ++passed) {
    const TTextSegment segment = SegmentAt(FText, at);
    // Below the text's size, a position equal to the segment's end can only be a line break.
    // Crossing it uses up a pass of its own, so long runs of empty lines stay within the limit
    // too.
    if (at == segment.End) {
      ++at;  // over the line break
      continue;
    }
    const auto layout = LayoutOf(segment);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout->Characters);
    words.setPosition(layout->UnitOf(at));
    // Only boundaries that end a word count: in "foo bar", offset 0 goes to 3, and 3 goes past 4
    // to 7.
    while (words.toNextBoundary() >= 0)
      if (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem)
        return layout->OffsetOf(static_cast<int>(words.position()));
    at = segment.End;
  }
  return at;
}

// Selects between the boundaries around the offset: 5 in "foo bar" gives 4 to 7. An offset already
// at a word's start is kept, since searching back from it would take in the text before. The
// selection stays within one segment.
void TMemo::SelectWordAt(std::size_t offset) {
  const TTextSegment segment = SegmentAt(FText, offset);
  const auto layout = LayoutOf(segment);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout->Characters);
  const int unit = layout->UnitOf(offset);
  words.setPosition(unit);
  qsizetype start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                        ? unit
                        : words.toPreviousBoundary();
  // The backward search moved the finder, so it is put back before looking for the end.
  words.setPosition(unit);
  qsizetype end = words.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = layout->Characters.size();
  FAnchor = layout->OffsetOf(static_cast<int>(start));
  MoveCaret(layout->OffsetOf(static_cast<int>(end)), true);
}

// FDragging stays false after a double click, so moving the mouse with the button still down
// leaves the word selection alone.
void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SelectWordAt(OffsetAt(event->position().toPoint()));
}

void TMemo::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send parts of a notch; they add up to rows.
  FWheelPending += event->angleDelta().y() * WheelRowsPerNotch;
  // Division cuts toward zero and the rest is kept with its sign. Two turns of 30 add 90 each: the
  // first gives no row, the second makes 180, which is one row with 60 left over. Turning away
  // from the user is positive and scrolls up, hence the minus below.
  const long rows = FWheelPending / WheelNotch;
  FWheelPending -= static_cast<int>(rows) * WheelNotch;
  if (rows != 0) ScrollRows(-rows);
  event->accept();
}

// The shortcuts show the keys in the menu; while it is closed, keyPressEvent handles them.
void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QString::fromLatin1(CopyCaption), this, [this] { Copy(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  menu.addSeparator();
  QAction* all = menu.addAction(QString::fromLatin1(SelectAllCaption), this, [this] { SelectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(FText.Size() != 0);
  menu.exec(event->globalPos());
}

// The caret is drawn only while the memo has the focus, so gaining or losing it needs a repaint.
void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
