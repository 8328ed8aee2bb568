#pragma once
// The memo: a read-only, word-wrapped, vertically scrolled text pane whose
// text is set as 8-bit bytes (see ShownCharacters.h for how bytes become
// characters). Setting the text:
//  1. CR LF, lone CR and lone LF are each one line break (so LF CR is two),
//     which Text() gives as CR LF;
//  2. a text equal to the one held, once every break is CR LF, leaves
//     selection and scroll alone (and the bytes held stay);
//  3. otherwise the text up to its first zero byte replaces the pane's, and
//     the caret and view go back to the start.
// No character set named by the text is applied.
//
// The pane holds its text once, as bytes, and lays out only what is in view
// (TTextLines, TWrappedRows), so a reply of hundreds of megabytes, or one
// line of many megabytes, shows at once. The scroll bar runs over bytes: a
// line is as tall as its wrapped rows, but the bar needs no layout of what is
// out of view. Positions are byte offsets into the text held, the bytes as
// they came (LineBreaks.h says where a line ends). Rows deep in a long line show at once on guessed run starts
// and become those wrapped from the line's start between events, a slice of
// work at a time (TRowSegments::Want, Refine).
//
// A double click selects a word, a triple click a line. A selection is
// offered as the primary selection where the platform has one (X11), and
// Copy puts it on the clipboard; both are made into text only when pasted
// (TSelectionMimeData), with LF breaks as other X11 text views give them,
// while the pane's own text keeps CR LF (HeldText.h).

#include "platform/textview/TTextLines.h"
#include "platform/textview/TWrappedRows.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

class QMenu;
class TSelectionMimeData;

class TMemo : public QAbstractScrollArea {
  Q_OBJECT

public:
  // Byte ranges drawn marked under the text (what a find matched): given a
  // range of the text, those that overlap it.
  using TMarkedRanges = std::function<std::vector<std::pair<std::size_t, std::size_t>>(std::size_t from, std::size_t to)>;

  explicit TMemo(QWidget* parent = nullptr);

  void SetText(std::string_view bytes);
  // The same for bytes the pane may keep: held as they are when they need no
  // change (see TTextLines::Assign), so a large reply is not copied.
  void SetText(const TSharedBytes& bytes);
  // The text the pane holds, with CR LF line breaks.
  std::string Text() const;
  // The characters shown, with LF line breaks.
  QString ShownText() const;
  const TTextLines& Lines() const { return FText; }

  std::size_t CaretPosition() const { return FCaret; }
  std::size_t SelectionStart() const { return std::min(FAnchor, FCaret); }
  std::size_t SelectionEnd() const { return std::max(FAnchor, FCaret); }
  bool HasSelection() const { return FAnchor != FCaret; }
  // Both are moved to character starts; the caret is brought into view.
  void Select(std::size_t anchor, std::size_t caret);
  void SelectAll();
  // The selection's characters with the pane's CR LF breaks.
  QString SelectedText() const;
  // What Copy puts on the clipboard and the primary selection offers: the
  // same with LF breaks (HeldText.h), made only when pasted.
  QString CopiedText() const;
  void Copy() const;

  // Where the character at `offset` is drawn, in the viewport; empty when out of view.
  QRect CharacterRect(std::size_t offset);
  // The offset of the character nearest to a viewport point.
  std::size_t OffsetAt(QPoint point);
  // Scrolls so that `offset` starts the top row.
  void ScrollToOffset(std::size_t offset);
  bool AtEnd() { return RowStart(FTop) == RowStart(EndTop()); }
  // The width rows wrap at.
  qreal TextWidth() const;
  std::size_t TopOffset() { return RowStart(FTop); }

  // Marks drawn over the rows in view; an empty source draws none.
  void SetMarks(TMarkedRanges marks);
  // Called after SetText has changed the text.
  std::function<void()> OnTextChanged;
  // Adds the owner's entries at the end of the context menu.
  std::function<void(QMenu& menu)> OnContextMenu;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  using TRow = TWrappedRows::TRow;

  std::size_t RowStart(const TRow& row) { return FRows.Start(row); }
  // The height rows may fill.
  qreal TextHeight() const;
  // The top row of the last screen, which shows the text's end.
  TRow EndTop();
  int VisibleRows();
  void ScrollRows(long rows);
  void SetTop(const TRow& top);
  void SyncScrollBar();
  void ScrollBarAction(int action);
  void ScrollBarMoved(int value);
  void Relayout();
  // Asks for the rows on screen to be exact, and walks towards that between events.
  void WantExactRows(std::size_t screenEnd);
  // A slice of that walk; the view keeps its top offset when rows move.
  void RefineRows();
  void MoveCaret(std::size_t caret, bool keepAnchor);
  void EnsureCaretVisible();
  // The row under a viewport point, and the row's top there.
  TRow RowAtY(qreal y, qreal* rowTop);
  std::size_t VerticalMove(std::size_t offset, long rows);
  void ExtendDragTo(QPoint point);
  // A triple click: the line under the pointer, from break to break.
  void SelectLineAt(std::size_t offset);
  void NotifyCaret();
  // What a changed text resets: caret, selection, scroll position, rows.
  void TextChanged();
  // Offers a non-empty selection as the primary selection, where there is one.
  void OfferSelection();
  // Whether the primary selection is still the one this pane offered.
  bool OffersSelection() const;
  // The character start at or before `offset`; the text's end past it.
  std::size_t CharacterStart(std::size_t offset) const;

  TTextLines FText;
  TWrappedRows FRows;
  TRow FTop;
  std::optional<TRow> FEndTop;
  std::size_t FAnchor = 0, FCaret = 0;
  // The x the caret keeps over Up and Down, through shorter rows.
  std::optional<qreal> FCaretX;
  int FScrollShift = 0;
  bool FSyncingScrollBar = false;
  bool FDragging = false;
  QPoint FDragPoint;
  QBasicTimer FDragScroll;
  // Runs the walk that makes the rows on screen exact (TRowSegments::Refine),
  // a slice at a time between events.
  QBasicTimer FRefine;
  bool FRefineStarted = false;  // past the delay before the first slice
  // When and where the last double click was, to tell a triple click.
  QElapsedTimer FDoubleClicked;
  QPoint FDoubleClickPoint;
  // What is offered as the primary selection; the clipboard owns it and
  // deletes it when another application takes the selection.
  QPointer<TSelectionMimeData> FOffered;
  // Wheel turning not yet scrolled, in angle units times rows per notch.
  int FWheelPending = 0;
  TMarkedRanges FMarks;
};
