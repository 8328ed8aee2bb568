#pragma once
// The value list editor: a two-column Name/Value grid over one list of lines
// (its Strings). Row r shows line r: the name is the text before the first
// "=", the value the text after it (a line without "=" shows all of itself as
// value). An empty list still shows one blank row with no line behind it.
//
// Editing rules the program relies on:
//  - every change of a cell's text goes to its line at once;
//  - a name holding "=" is refused (the model's EKeyHasEqualsSign, shown in
//    the error box once the editor's own handlers have returned); the line
//    keeps its last name without "=";
//  - Escape restores the text the cell had when its editor was filled; with
//    nothing to undo it removes a blank row;
//  - a blank row (empty name and value) is removed when the cursor leaves it,
//    but only while the list holds a line, so an empty grid keeps its row;
//  - no key adds or deletes rows; Tab leaves the grid; Left at the start of
//    a value crosses to the row's name, Right at the end of a name to its
//    value;
//  - a cell takes text of any length;
//  - the editor is always open on the current cell; Enter in it toggles
//    between all text selected and the caret after the text;
//  - the Name column keeps its width, the Value column takes the rest of the
//    client width whenever that changes (a resize, the vertical scroll bar
//    coming or going, the Name column dragged); the grid never scrolls
//    sideways.

#include "platform/TStringList.h"

#include <QTableView>

#include <exception>
#include <string>

class TValueListModel;
class TCellEditor;

class TValueListEditor : public QTableView {
  Q_OBJECT
public:
  static constexpr int DefaultRowHeight = 18;
  static constexpr int DefaultColWidth = 170;
  // The narrowest the Value column gets, however wide the Name column is.
  static constexpr int MinValueColWidth = 16;

  explicit TValueListEditor(QWidget* parent = nullptr);
  ~TValueListEditor() override;

  const TStringList& Strings() const;
  // Appends a line; on an empty list the blank row on show stands for it.
  void AppendLine(const std::string& line);
  // Removes the line behind data row `row` (1-based); nothing on the blank
  // row of an empty grid.
  void DeleteRow(int row);

  // The title row plus one row per line (or the one blank row).
  int RowCount() const;
  // The name shown in data row `row` (1-based).
  std::string Keys(int row) const;
  // The value of the topmost line with this name, or empty.
  std::string Values(const std::string& name) const;

  void SetTitleCaptions(const QString& name, const QString& value);

  QSize minimumSizeHint() const override;

  // The editor's hooks (called by its cell editor).
  void CellTextEdited(const QModelIndex& index, const QString& text);
  void CellEscape(TCellEditor* editor, const QModelIndex& index);
  void LeaveByTab(bool forward);
  void CellEditorClosing(const QModelIndex& index, const QString& text);
  void MoveToColumn(int row, int column);

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;

private:
  void FitValueColumn();
  void OpenEditorOnCurrent();
  bool RemoveIfBlank(int row);
  void ShowLater(std::exception_ptr error);

  TValueListModel* FModel;
};
