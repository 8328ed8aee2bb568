/*
 * Answers Qt's accessibility queries for the memo by translating between the UTF-16 units a reader
 * counts in and the byte offsets the pane works with. UnitOf and OffsetOf do that translation
 * through one index of the pane's lines; caret, selection and geometry are read from the widget at
 * each call. Reads of a character, word, sentence or line go through ItemAt, which finds the unit
 * range, and then text, which makes the string.
 */
#include "platform/textview/TMemoAccessible.h"

#include "platform/AccessibleFactory.h"
#include "platform/textview/ShownCharacters.h"
#include "platform/textview/TMemo.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// Null for another class name leaves that object to other factories. The name check is what makes
// the cast below valid.
QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1StringView("TMemo") && object && object->isWidgetType())
    return new TMemoAccessible(static_cast<TMemo*>(object));
  return nullptr;
}

}  // namespace

TMemoAccessible::TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void TMemoAccessible::Install() {
  InstallAccessibleFactory(&MemoAccessibleFactory);
}

TMemo* TMemoAccessible::Memo() const { return static_cast<TMemo*>(widget()); }

QAccessible::State TMemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The role given to the base class is EditableText, so these flags are what tell a reader that
  // the text cannot be changed.
  state.readOnly = true;
  state.editable = false;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

void* TMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  // With two base classes the text interface lies at another address than the object, so the cast
  // must come before the pointer turns into void*.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

// Updates the index before each lookup, so that offsets never refer to a text the pane has since
// replaced.
const TShownUnitIndex& TMemoAccessible::Units() const {
  FUnits.Update(Memo()->Lines());
  return FUnits;
}

// The interface counts in int: positions past 2147483647 units are all reported as that number.
int TMemoAccessible::UnitOf(std::size_t offset) const {
  return static_cast<int>(std::min<std::size_t>(Units().UnitsBefore(offset), INT_MAX));
}

// A negative unit counts as 0; cast unclamped, -1 would become the largest size_t.
std::size_t TMemoAccessible::OffsetOf(int unit) const {
  return Units().OffsetOfUnit(static_cast<std::size_t>(std::max(0, unit)));
}

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !Memo()->HasSelection()) return;
  *startOffset = UnitOf(Memo()->SelectionStart());
  *endOffset = UnitOf(Memo()->SelectionEnd());
}

int TMemoAccessible::selectionCount() const { return Memo()->HasSelection() ? 1 : 0; }

// The pane has a single selection, so adding one replaces it.
void TMemoAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TMemoAccessible::removeSelection(int selectionIndex) {
  // Collapses onto the caret, which therefore stays where it was.
  if (selectionIndex == 0) Memo()->Select(Memo()->CaretPosition(), Memo()->CaretPosition());
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // The start becomes the anchor and the end the caret, so it is the end that is brought into
  // view.
  if (selectionIndex == 0) Memo()->Select(OffsetOf(startOffset), OffsetOf(endOffset));
}

int TMemoAccessible::cursorPosition() const { return UnitOf(Memo()->CaretPosition()); }

void TMemoAccessible::setCursorPosition(int position) {
  const std::size_t offset = OffsetOf(position);
  Memo()->Select(offset, offset);
}

QString TMemoAccessible::text(int startOffset, int endOffset) const {
  const std::size_t from = OffsetOf(startOffset), to = OffsetOf(endOffset);
  QString out;
  // A reversed range gives an empty string; without the test its length would wrap round.
  if (to > from) AppendShownCharacters(Memo()->Lines().Data() + from, to - from, out);
  return out;
}

int TMemoAccessible::characterCount() const {
  return static_cast<int>(std::min<std::size_t>(Units().TotalUnits(), INT_MAX));
}

// For the line "ab cd" starting at unit 10, a word asked for at unit 13 is looked up at 3 within
// the line, found as 3 to 5, and returned as {13, 15}.
std::pair<int, int> TMemoAccessible::ItemAt(int unit, QAccessible::TextBoundaryType type) const {
  const int count = characterCount();
  unit = std::clamp(unit, 0, count);
  const TTextLines& lines = Memo()->Lines();
  const std::size_t offset = OffsetOf(unit);
  // The line, its break included, bounds every item but the whole text.
  const std::size_t lineStart = lines.LineStartOf(offset);
  const std::size_t lineEnd = lines.NextLineStartOf(offset);
  const int lineFirst = UnitOf(lineStart), lineLast = UnitOf(lineEnd);
  switch (type) {
    case QAccessible::CharBoundary: {
      const std::size_t next = std::min(offset + DecodeShownCharacter(reinterpret_cast<const unsigned char*>(lines.Data()) + offset,
                                                                      lines.Size() - offset).Length,
                                        lines.Size());
      // The end is looked up, not taken as unit + 1, since a character above U+FFFF takes two
      // units. At the text's end the item is empty.
      return {unit, offset < lines.Size() ? UnitOf(next) : unit};
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
      QString line;
      AppendShownCharacters(lines.Data() + lineStart, lineEnd - lineStart, line);
      QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                   : QTextBoundaryFinder::Sentence,
                                 line);
      finder.setPosition(unit - lineFirst);
      qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
      // toPreviousBoundary may have moved the finder, so the end is sought from the unit asked
      // about again.
      finder.setPosition(unit - lineFirst);
      qsizetype end = finder.toNextBoundary();
      // The finder gives -1 where no boundary is left; the line's own ends then stand in.
      if (start < 0) start = 0;
      if (end < 0) end = line.size();
      return {lineFirst + static_cast<int>(start), lineFirst + static_cast<int>(end)};
    }
    case QAccessible::NoBoundary: return {0, count};
    // Lines run from break to break, not by wrapped row, so the answer does not depend on the
    // pane's width.
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
    default: return {lineFirst, lineLast};
  }
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const {
  const auto [start, end] = ItemAt(offset, boundaryType);
  *startOffset = start;
  *endOffset = end;
  return text(start, end);
}

QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
  const auto at = ItemAt(offset, boundaryType);
  if (at.first == 0) {
    *startOffset = *endOffset = 0;
    return {};
  }
  // The unit just before this item lies in the previous one. In "ab cd", offset 4 is in {3, 5}, so
  // unit 2 gives the space, {2, 3}.
  return textAtOffset(at.first - 1, boundaryType, startOffset, endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
  const auto at = ItemAt(offset, boundaryType);
  if (at.second >= characterCount()) {
    *startOffset = *endOffset = characterCount();
    return {};
  }
  // Ends are exclusive, so an item's end is the next one's first unit.
  return textAtOffset(at.second, boundaryType, startOffset, endOffset);
}

QRect TMemoAccessible::characterRect(int offset) const {
  const QRect inView = Memo()->CharacterRect(OffsetOf(offset));
  // Out of view stays an empty rectangle; mapped, it would carry a screen position.
  if (inView.isEmpty()) return {};
  return QRect(Memo()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint inView = Memo()->viewport()->mapFromGlobal(point);
  // OffsetAt gives the nearest character even for a point outside, hence the test first.
  if (!Memo()->viewport()->rect().contains(inView)) return -1;
  return UnitOf(Memo()->OffsetAt(inView));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int) { Memo()->ScrollToOffset(OffsetOf(startIndex)); }

QString TMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One font and colour throughout: no attributes to tell.
  *startOffset = 0;
  *endOffset = characterCount();
  (void)offset;
  return {};
}
