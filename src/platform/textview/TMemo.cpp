#include "platform/textview/TMemo.h"

#include "platform/textview/HeldText.h"
#include "platform/textview/ShownCharacters.h"
#include "platform/textview/TMemoAccessible.h"
#include "platform/textview/TSelectionMimeData.h"
#include "platform/textview/WordEdges.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

// Space between the pane's edges and its text.
constexpr int TextMargin = 4;
// The scroll bar's value is the top row's byte offset shifted right so that
// the largest offset stays well inside an int.
constexpr std::size_t MaxScrollValue = std::size_t{1} << 30;
constexpr int WheelRowsPerNotch = 3;
constexpr int WheelNotch = 120;
constexpr int DragScrollIntervalMs = 50;
// How long one slice of the walk that makes rows exact may hold up events,
// and how long after the pane last painted it starts, so that what a key, a
// resize, a scroll or a copy shows is drawn and answered without it.
constexpr auto RefineSlice = std::chrono::milliseconds(1);
constexpr int RefineDelayMs = 150;
constexpr char CopyCaption[] = "&Copy";
constexpr char SelectAllCaption[] = "Select All";
constexpr qreal RowClipInset = 0.25;
constexpr qreal CaretWidth = 1;
// Behind marked ranges (every match of a find): a soft yellow the selection covers.
const QColor MarkColour(255, 226, 110);

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent), FRows(FText) {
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

void TMemo::SetText(std::string_view bytes) {
  if (FText.Assign(bytes.data(), bytes.size())) TextChanged();
}

void TMemo::SetText(const TSharedBytes& bytes) {
  const char* held = FText.Data();
  if (FText.Assign(bytes)) return TextChanged();
  // The same bytes in a block of their own: the selection offered moves to
  // that block too, so that the old one can go.
  if (FText.Data() != held && OffersSelection()) FOffered->Reselect(FText.SharedData(), SelectionStart(), SelectionEnd());
}

void TMemo::TextChanged() {
  FScrollShift = 0;
  while ((FText.Size() >> FScrollShift) > MaxScrollValue) ++FScrollShift;
  FAnchor = FCaret = 0;
  FCaretX.reset();
  FDragging = false;
  FDragScroll.stop();
  FTop = TRow{};
  Relayout();
  if (QAccessible::isActive()) {
    // Without the texts: a reader asks the text interface for what it reads,
    // and a whole reply in the event would be a copy of every byte.
    QAccessibleTextUpdateEvent changed(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&changed);
  }
  NotifyCaret();
  if (OnTextChanged) OnTextChanged();
}

void TMemo::SetMarks(TMarkedRanges marks) {
  FMarks = std::move(marks);
  viewport()->update();
}

std::string TMemo::Text() const { return HeldTextWithBreaks(FText.Data(), FText.Size(), PaneLineBreak); }

QString TMemo::ShownText() const {
  QString out;
  AppendShownCharacters(FText.Data(), FText.Size(), out);
  return out;
}

QString TMemo::SelectedText() const {
  QString out;
  AppendShownText(FText.Data() + SelectionStart(), SelectionEnd() - SelectionStart(), PaneLineBreak, out);
  return out;
}

QString TMemo::CopiedText() const { return TSelectionMimeData(FText.SharedData(), SelectionStart(), SelectionEnd()).text(); }

void TMemo::Copy() const {
  if (!HasSelection()) return;
  QApplication::clipboard()->setMimeData(new TSelectionMimeData(FText.SharedData(), SelectionStart(), SelectionEnd()));
}

bool TMemo::OffersSelection() const {
  const QClipboard* clipboard = QApplication::clipboard();
  return FOffered && clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == FOffered;
}

void TMemo::OfferSelection() {
  if (!HasSelection()) return;  // an empty selection leaves the last one offered, as other views do
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection()) return;
  // While the offer stands, a new selection only changes what it offers:
  // a drag changes it on every move, and owning the selection anew each
  // time would ask the display server each time.
  if (OffersSelection()) {
    FOffered->Reselect(FText.SharedData(), SelectionStart(), SelectionEnd());
    return;
  }
  FOffered = new TSelectionMimeData(FText.SharedData(), SelectionStart(), SelectionEnd());
  clipboard->setMimeData(FOffered, QClipboard::Selection);
}

void TMemo::SelectAll() {
  FAnchor = 0;
  FCaret = FText.Size();
  viewport()->update();
  NotifyCaret();
  OfferSelection();
}

void TMemo::Select(std::size_t anchor, std::size_t caret) {
  FAnchor = CharacterStart(anchor);
  MoveCaret(caret, true);
}

std::size_t TMemo::CharacterStart(std::size_t offset) const {
  return CharacterStartAtOrBefore(FText.Data(), FText.Size(), std::min(offset, FText.Size()));
}

qreal TMemo::TextWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * TextMargin); }

qreal TMemo::TextHeight() const { return viewport()->height() - 2 * TextMargin; }

void TMemo::Relayout() {
  const std::size_t top = RowStart(FTop);
  FRows.Reset(font(), TextWidth());
  FEndTop.reset();
  FTop = FRows.RowOf(std::min(top, FText.Size()));
  SetTop(FTop);
}

void TMemo::WantExactRows(std::size_t screenEnd) {
  FRows.Want(RowStart(FTop));
  FRows.Want(screenEnd);
  // Each paint puts the walk off again: it runs while the pane is idle.
  if (FRows.Refining()) {
    FRefineStarted = false;
    FRefine.start(RefineDelayMs, this);
  }
}

void TMemo::RefineRows() {
  if (!FRows.Refining()) {
    FRefine.stop();
    return;
  }
  if (!FRefineStarted) {
    FRefineStarted = true;
    FRefine.start(0, this);
  }
  const bool atEnd = AtEnd();
  const std::size_t top = RowStart(FTop);
  if (!FRows.Refine(std::chrono::steady_clock::now() + RefineSlice)) return;
  FEndTop.reset();
  SetTop(atEnd ? EndTop() : FRows.RowOf(top));
}

TMemo::TRow TMemo::EndTop() {
  if (!FEndTop) FEndTop = FRows.TopShowing(FRows.RowOf(FText.Size()), TextHeight());
  return *FEndTop;
}

int TMemo::VisibleRows() {
  const qreal rowHeight = std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
  return std::max(1, static_cast<int>(TextHeight() / rowHeight));
}

void TMemo::SetTop(const TRow& top) {
  FTop = top;
  if (RowStart(FTop) > RowStart(EndTop())) FTop = EndTop();
  SyncScrollBar();
  viewport()->update();
}

void TMemo::ScrollRows(long rows) {
  TRow top = FTop;
  // Down no further than the last screen's top.
  const std::size_t end = RowStart(EndTop());
  while (rows > 0 && RowStart(top) < end && FRows.Move(top, 1) == 1) --rows;
  FRows.Move(top, std::min(rows, 0L));
  SetTop(top);
}

void TMemo::ScrollToOffset(std::size_t offset) { SetTop(FRows.RowOf(std::min(offset, FText.Size()))); }

void TMemo::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  FSyncingScrollBar = true;
  const int maximum = static_cast<int>(RowStart(EndTop()) >> FScrollShift);
  bar->setRange(0, maximum);
  // The thumb's share of the bar: the bytes of the rows on screen.
  TRow last = FTop;
  FRows.Move(last, VisibleRows());
  const std::size_t onScreen = std::max<std::size_t>(1, RowStart(last) - RowStart(FTop)) >> FScrollShift;
  bar->setPageStep(static_cast<int>(std::clamp<std::size_t>(onScreen, 1, INT_MAX / 2)));
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(RowStart(FTop) >> FScrollShift));
  FSyncingScrollBar = false;
}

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
  if (FSyncingScrollBar || value == static_cast<int>(RowStart(FTop) >> FScrollShift)) return;
  const TRow end = EndTop();
  const std::size_t offset = static_cast<std::size_t>(value) << FScrollShift;
  FTop = value >= verticalScrollBar()->maximum() || offset >= RowStart(end) ? end : FRows.RowOf(offset);
  viewport()->update();
}

TMemo::TRow TMemo::RowAtY(qreal y, qreal* rowTop) {
  TRow found = FTop;
  qreal foundTop = TextMargin;
  FRows.WalkDown(FTop, TextMargin, [&](const TRow& row, qreal top) {
    found = row;
    foundTop = top;
    return top + FRows.Height(row) <= y;
  });
  if (rowTop) *rowTop = foundTop;
  return found;
}

std::size_t TMemo::OffsetAt(QPoint point) {
  if (point.y() < TextMargin) {
    // Above the view: rows before the top, one for each row height.
    return RowStart(FTop) == 0 && point.y() < 0 ? 0 : RowStart(FTop);
  }
  return FRows.OffsetAtX(RowAtY(point.y(), nullptr), point.x() - TextMargin);
}

QRect TMemo::CharacterRect(std::size_t offset) {
  const qreal bottom = viewport()->height();
  const TRow wanted = FRows.RowOf(offset);
  QRect found;
  FRows.WalkDown(FTop, TextMargin, [&](const TRow& row, qreal top) {
    if (top >= bottom) return false;
    if (!(row == wanted)) return true;
    const auto layout = FRows.LayoutOf(row);
    const QTextLine line = layout->Layout.lineAt(row.Line);
    const int unit = layout->UnitOf(offset);
    const qreal x = line.cursorToX(unit);
    const qreal next = unit + 1 <= line.textStart() + line.textLength() ? line.cursorToX(unit + 1) : x;
    found = QRectF(TextMargin + std::min(x, next), top, std::max<qreal>(1, std::abs(next - x)), line.height()).toRect();
    return false;
  });
  return found;
}

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRectF clip = event->rect();
  const std::size_t selectionStart = SelectionStart(), selectionEnd = SelectionEnd();
  const bool caretShown = hasFocus();
  const TRow caretRow = caretShown ? FRows.RowOf(FCaret) : TRow{};
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  painter.setPen(palette().color(QPalette::Text));
  // The marks of the whole screen, looked for once.
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  if (FMarks) {
    std::size_t screenEnd = RowStart(FTop);
    FRows.WalkDown(FTop, TextMargin, [&](const TRow& row, qreal top) {
      screenEnd = row.Segment.End;
      return top < viewport()->height();
    });
    marks = FMarks(RowStart(FTop), screenEnd + 1);
  }
  QTextCharFormat marked;
  marked.setBackground(MarkColour);

  // Row by row, each drawn from its segment's layout with a clip that
  // holds that row's line alone.
  std::size_t screenEnd = RowStart(FTop);
  FRows.WalkDown(FTop, TextMargin, [&](const TRow& row, qreal top) {
    if (top >= viewport()->height()) return false;
    screenEnd = row.Segment.End;
    const auto layout = FRows.LayoutOf(row);
    const QTextLine line = layout->Layout.lineAt(row.Line);
    const QRectF rowRect(0, top, viewport()->width(), line.height());
    if (!rowRect.intersects(clip)) return true;
    const QPointF at(TextMargin, top - line.y());
    const TRowSegment& segment = row.Segment;
    QList<QTextLayout::FormatRange> selections;
    for (const auto& [markStart, markEnd] : marks) {
      if (markStart >= segment.End || markEnd <= segment.Start) continue;
      const int from = layout->UnitOf(std::max(markStart, segment.Start));
      const int to = layout->UnitOf(std::min(markEnd, segment.End));
      selections.append({from, to - from, marked});
    }
    // The selection after the marks, so it shows over them: the current match is the selection.
    if (selectionStart < segment.End && selectionEnd > segment.Start) {
      const int from = layout->UnitOf(std::max(selectionStart, segment.Start));
      const int to = layout->UnitOf(std::min(selectionEnd, segment.End));
      selections.append({from, to - from, selected});
    }
    // Shrunk a little: a line that only touches the clip's edge is drawn too.
    layout->Layout.draw(&painter, at, selections, rowRect.intersected(clip).adjusted(0, RowClipInset, 0, -RowClipInset));
    if (caretShown && caretRow == row)
      painter.fillRect(QRectF(TextMargin + line.cursorToX(layout->UnitOf(FCaret)), top, CaretWidth, line.height()),
                       palette().color(QPalette::Text));
    return true;
  });
  WantExactRows(screenEnd);
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Relayout();
}

std::size_t TMemo::VerticalMove(std::size_t offset, long rows) {
  TRow row = FRows.RowOf(offset);
  if (!FCaretX) FCaretX = FRows.XOf(row, offset);
  if (FRows.Move(row, rows) != rows) return rows > 0 ? FText.Size() : 0;
  // The end of a wrapped row is the next row's start: stay on this row.
  return std::min(FRows.OffsetAtX(row, *FCaretX), FRows.CaretEnd(row));
}

void TMemo::MoveCaret(std::size_t caret, bool keepAnchor) {
  FCaret = CharacterStart(caret);
  if (!keepAnchor) FAnchor = FCaret;
  EnsureCaretVisible();
  viewport()->update();
  NotifyCaret();
  OfferSelection();
}

void TMemo::EnsureCaretVisible() {
  const TRow caretRow = FRows.RowOf(FCaret);
  if (RowStart(caretRow) < RowStart(FTop)) {
    SetTop(caretRow);
    return;
  }
  // Within the screen from the top? Else the caret's row becomes the last one.
  bool shown = true;
  FRows.WalkDown(FTop, TextMargin, [&](const TRow& row, qreal top) {
    shown = top - TextMargin + FRows.Height(row) <= TextHeight();
    return shown && !(row == caretRow);
  });
  if (!shown) SetTop(FRows.TopShowing(caretRow, TextHeight()));
}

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
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The memo takes Enter: it must not reach the window's default button.
      event->accept();
      return;
    // Without Shift, Left and Right first end a selection at its near edge.
    case Qt::Key_Left:
      if (control)
        MoveCaret(WordStartBefore(FText, FCaret), extend);
      else
        MoveCaret(HasSelection() && !extend ? SelectionStart() : FRows.PreviousCaretStop(FCaret), extend);
      break;
    case Qt::Key_Right:
      if (control)
        MoveCaret(WordEndAfter(FText, FCaret), extend);
      else
        MoveCaret(HasSelection() && !extend ? SelectionEnd() : FRows.NextCaretStop(FCaret), extend);
      break;
    case Qt::Key_Up: MoveCaret(VerticalMove(FCaret, -1), extend); break;
    case Qt::Key_Down: MoveCaret(VerticalMove(FCaret, 1), extend); break;
    case Qt::Key_PageUp:
      ScrollRows(-VisibleRows());
      MoveCaret(VerticalMove(FCaret, -VisibleRows()), extend);
      break;
    case Qt::Key_PageDown:
      ScrollRows(VisibleRows());
      MoveCaret(VerticalMove(FCaret, VisibleRows()), extend);
      break;
    case Qt::Key_Home: MoveCaret(control ? 0 : RowStart(FRows.RowOf(FCaret)), extend); break;
    case Qt::Key_End: MoveCaret(control ? FText.Size() : FRows.CaretEnd(FRows.RowOf(FCaret)), extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FCaretX.reset();
  const bool third = FDoubleClicked.isValid() && FDoubleClicked.elapsed() < QApplication::doubleClickInterval() &&
                     (event->position().toPoint() - FDoubleClickPoint).manhattanLength() < QApplication::startDragDistance();
  FDoubleClicked.invalidate();
  if (third) {
    SelectLineAt(OffsetAt(event->position().toPoint()));
    return;
  }
  FDragging = true;
  FDragPoint = event->position().toPoint();
  MoveCaret(OffsetAt(FDragPoint), event->modifiers() & Qt::ShiftModifier);
}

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
  if (event->timerId() == FRefine.timerId()) {
    RefineRows();
    return;
  }
  if (event->timerId() != FDragScroll.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  // The pointer is above or below the pane: the farther away, the more rows
  // each tick, and the caret goes with them.
  const bool up = FDragPoint.y() < 0;
  const int beyond = up ? -FDragPoint.y() : FDragPoint.y() - viewport()->height();
  const qreal rowHeight = std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
  const long rows = 1 + static_cast<long>(beyond / rowHeight);
  ScrollRows(up ? -rows : rows);
  const std::size_t edge = up ? RowStart(FTop) : OffsetAt(QPoint(FDragPoint.x(), viewport()->height() - TextMargin - 1));
  FCaret = CharacterStart(edge);
  viewport()->update();
  NotifyCaret();
  OfferSelection();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const TByteRange word = WordAround(FText, OffsetAt(event->position().toPoint()));
  FAnchor = word.Start;
  MoveCaret(word.End, true);
  // A press soon after, on the same spot, is a triple click.
  FDoubleClicked.start();
  FDoubleClickPoint = event->position().toPoint();
}

void TMemo::SelectLineAt(std::size_t offset) {
  // The line and its break, as other text views take it; the view stays
  // where it is, as the line's end may be megabytes away.
  FAnchor = FText.LineStartOf(offset);
  FCaret = FText.NextLineStartOf(offset);
  FDragging = false;
  viewport()->update();
  NotifyCaret();
  OfferSelection();
}

void TMemo::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send parts of a notch; they add up to rows.
  FWheelPending += event->angleDelta().y() * WheelRowsPerNotch;
  const long rows = FWheelPending / WheelNotch;
  FWheelPending -= static_cast<int>(rows) * WheelNotch;
  if (rows != 0) ScrollRows(-rows);
  event->accept();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QString::fromLatin1(CopyCaption), this, [this] { Copy(); });
  copy->setShortcut(QKeySequence::Copy);
  // Shown beside the entry whatever the desktop's habit, so the keys can be learnt there.
  copy->setShortcutVisibleInContextMenu(true);
  copy->setEnabled(HasSelection());
  menu.addSeparator();
  QAction* all = menu.addAction(QString::fromLatin1(SelectAllCaption), this, [this] { SelectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setShortcutVisibleInContextMenu(true);
  all->setEnabled(FText.Size() != 0);
  if (OnContextMenu) OnContextMenu(menu);
  menu.exec(event->globalPos());
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
