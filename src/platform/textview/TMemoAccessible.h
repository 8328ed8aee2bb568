#pragma once
// What a screen reader sees of the memo: read-only, several-line text, with
// its characters, caret and selection through QAccessibleTextInterface, in
// UTF-16 offsets of the characters shown (a line break counts one).
// Lookups stay within the line asked about, so a reader walking a reply of
// hundreds of megabytes never has the whole of it made into one string.

#include "platform/textview/TShownUnitIndex.h"

#include <QAccessibleWidget>

class TMemo;

class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TMemoAccessible(TMemo* memo);
  // Makes Qt's accessibility use this class for every TMemo.
  static void Install();

  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  using QAccessibleWidget::text;

private:
  TMemo* Memo() const;
  const TShownUnitIndex& Units() const;
  int UnitOf(std::size_t offset) const;
  std::size_t OffsetOf(int unit) const;
  // The unit range [start, end) of the item of `type` around `unit`.
  std::pair<int, int> ItemAt(int unit, QAccessible::TextBoundaryType type) const;

  mutable TShownUnitIndex FUnits;
};
