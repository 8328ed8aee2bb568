#include "platform/TValueListEditor.h"

#include "platform/ErrorBox.h"
#include "platform/TValueListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

namespace {
// A cell takes whatever length the user gives it; the edit's own default
// would cut a long paste without a word.
constexpr int NoLengthLimit = std::numeric_limits<int>::max();

bool IsPlain(const QKeyEvent* event) { return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

// The title row, always one row high. A plain header measures its captions
// for its size, in bold (the face a highlighted section would take); ours
// is never highlighted, so that measure would load a face the grid never
// draws with, at the window's start.
class TTitleRow : public QHeaderView {
public:
  explicit TTitleRow(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  QSize sizeHint() const override { return {length(), TValueListEditor::DefaultRowHeight}; }
};
}  // namespace

// The in-place editor of one cell. It remembers the text it was filled with,
// which Escape brings back.
class TCellEditor : public QLineEdit {
public:
  TCellEditor(QWidget* parent, TValueListEditor* grid, const QModelIndex& index)
      : QLineEdit(parent), FGrid(grid), FIndex(index) {
    setFrame(false);
    setMaxLength(NoLengthLimit);
    setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (FIndex.isValid()) FGrid->CellTextEdited(FIndex, text);
    });
  }

  void Fill(const QString& text) {
    FOriginal = text;
    FFilled = true;
    setText(text);
    selectAll();
  }
  bool Filled() const { return FFilled; }
  bool Edited() const { return text() != FOriginal; }
  void Restore() { setText(FOriginal); }
  QModelIndex Index() const { return FIndex; }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool plain = IsPlain(event);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      // Enter stays in the cell: it toggles between all selected and the
      // caret after the text.
      if (!text().isEmpty() && selectedText() == text())
        end(false);
      else
        selectAll();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      FGrid->CellEscape(this, FIndex);
      return;
    }
    // Left and Right cross to the row's other cell only from the very edge
    // of the text: inside it they keep moving the caret, and a selection is
    // first collapsed, as in any edit.
    if (plain && !hasSelectedText() && FIndex.isValid()) {
      const bool leftFromValue = event->key() == Qt::Key_Left && FIndex.column() == TValueListModel::ValueColumn &&
                                 cursorPosition() == 0;
      const bool rightFromName = event->key() == Qt::Key_Right && FIndex.column() == TValueListModel::NameColumn &&
                                 cursorPosition() == text().size();
      if (leftFromValue || rightFromName) {
        event->accept();
        FGrid->MoveToColumn(FIndex.row(), leftFromValue ? TValueListModel::NameColumn : TValueListModel::ValueColumn);
        return;
      }
    }
    QLineEdit::keyPressEvent(event);
  }

private:
  TValueListEditor* FGrid;
  QPersistentModelIndex FIndex;
  QString FOriginal;
  bool FFilled = false;
};

namespace {

class TCellDelegate : public QStyledItemDelegate {
public:
  TCellDelegate(TValueListEditor* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return new TCellEditor(parent, FGrid, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* cell = static_cast<TCellEditor*>(editor);
    // Our own writes come back as dataChanged; refilling then would move the
    // caret and forget the text Escape restores.
    if (cell->Filled()) return;
    cell->Fill(index.data(Qt::EditRole).toString());
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    FGrid->CellEditorClosing(index, static_cast<TCellEditor*>(editor)->text());
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Tab:
          FGrid->LeaveByTab(true);
          return true;
        case Qt::Key_Backtab:
          FGrid->LeaveByTab(false);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
          return false;  // the cell editor handles these itself
        default:
          break;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

private:
  TValueListEditor* FGrid;
};

}  // namespace

TValueListEditor::TValueListEditor(QWidget* parent) : QTableView(parent), FModel(new TValueListModel(this)) {
  // The headers are set before the model comes: its columns lay the view
  // out, and a header shown then would measure its captions.
  setHorizontalHeader(new TTitleRow(this));
  verticalHeader()->hide();
  horizontalHeader()->setFixedHeight(DefaultRowHeight);
  setModel(FModel);
  setItemDelegate(new TCellDelegate(this));
  // The view would open an editor, and give it the focus, whenever the
  // current cell moves, even when a row vanishes under a focused button;
  // OpenEditorOnCurrent opens it only while the grid has the focus. A click
  // on the current cell would also start the view's own delayed open (it
  // waits to tell a click from a double click), during which our open fails:
  // the editor is open whenever the grid has the focus anyway.
  setEditTriggers(QAbstractItemView::EditTriggers(QAbstractItemView::AllEditTriggers) &
                  ~(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(false);
  setWordWrap(false);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  // The Value column takes the rest of the client width, set by FitValueColumn.
  horizontalHeader()->setStretchLastSection(false);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
    if (section == TValueListModel::NameColumn) FitValueColumn();
  });
  setColumnWidth(TValueListModel::NameColumn, DefaultColWidth);
  setColumnWidth(TValueListModel::ValueColumn, DefaultColWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setCurrentIndex(FModel->index(0, TValueListModel::ValueColumn));
}

TValueListEditor::~TValueListEditor() = default;

QSize TValueListEditor::minimumSizeHint() const {
  // The whole Name column, a sliver of the Value column and room for the
  // vertical scroll bar: narrower, the grid would have to scroll sideways.
  const int frame = 2 * frameWidth();
  const int width = columnWidth(TValueListModel::NameColumn) + MinValueColWidth + frame +
                    verticalScrollBar()->sizeHint().width();
  return {width, horizontalHeader()->height() + DefaultRowHeight + frame};
}

void TValueListEditor::FitValueColumn() {
  const int width = std::max(MinValueColWidth, viewport()->width() - columnWidth(TValueListModel::NameColumn));
  if (columnWidth(TValueListModel::ValueColumn) != width) setColumnWidth(TValueListModel::ValueColumn, width);
}

void TValueListEditor::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitValueColumn();
}

void TValueListEditor::updateGeometries() {
  QTableView::updateGeometries();
  // The vertical scroll bar coming or going changes the client width.
  FitValueColumn();
  // The grid never scrolls sideways: a cell that reaches past the client
  // area is cut there. Scrolling to it would hide the start of every name.
  horizontalScrollBar()->setRange(0, 0);
}

const TStringList& TValueListEditor::Strings() const { return FModel->Strings(); }

void TValueListEditor::AppendLine(const std::string& line) { FModel->AppendLine(line); }

void TValueListEditor::DeleteRow(int row) {
  const QModelIndex current = currentIndex();
  FModel->RemoveLine(row - 1);
  if (!currentIndex().isValid())
    setCurrentIndex(FModel->index(std::min(current.row(), FModel->rowCount() - 1), current.column()));
  OpenEditorOnCurrent();
}

int TValueListEditor::RowCount() const { return 1 + FModel->rowCount(); }

std::string TValueListEditor::Keys(int row) const { return FModel->NameAt(row - 1); }

std::string TValueListEditor::Values(const std::string& name) const { return Strings().Values(name); }

void TValueListEditor::SetTitleCaptions(const QString& name, const QString& value) { FModel->SetTitles(name, value); }

void TValueListEditor::CellTextEdited(const QModelIndex& index, const QString& text) {
  try {
    FModel->SetCell(index.row(), index.column(), text.toStdString());
  } catch (...) {
    ShowLater(std::current_exception());
  }
}

void TValueListEditor::CellEditorClosing(const QModelIndex& index, const QString& text) {
  // The line already holds every accepted change; only a refused name is
  // reported once more as the editor closes.
  if (index.isValid() && index.column() == TValueListModel::NameColumn && text.contains(QLatin1Char('=')))
    ShowLater(std::make_exception_ptr(EKeyHasEqualsSign()));
}

void TValueListEditor::ShowLater(std::exception_ptr error) {
  // Never a modal box from here: this runs inside the cell editor's key
  // handler or inside the view closing that editor. The box's loop would
  // take the focus, so the view would close and delete the editor while its
  // handler is still on the stack. Shown from the event loop, after both.
  QMetaObject::invokeMethod(this, [error] { ShowException(error); }, Qt::QueuedConnection);
}

void TValueListEditor::MoveToColumn(int row, int column) {
  setCurrentIndex(FModel->index(row, column));
}

void TValueListEditor::CellEscape(TCellEditor* editor, const QModelIndex& index) {
  if (editor->Edited()) {
    editor->Restore();
    CellTextEdited(index, editor->text());
    return;
  }
  const int row = index.row();
  const int column = index.column();
  QPointer<TCellEditor> alive(editor);
  if (RemoveIfBlank(row)) {
    setCurrentIndex(FModel->index(std::min(row, FModel->rowCount() - 1), column));
    OpenEditorOnCurrent();
  }
}

bool TValueListEditor::RemoveIfBlank(int row) {
  if (!FModel->IsBlankLine(row)) return false;
  FModel->RemoveLine(row);
  return true;
}

void TValueListEditor::LeaveByTab(bool forward) {
  // Tab never moves between cells: it leaves the grid for the next control.
  QWidget* next = this;
  for (;;) {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next == this || next == nullptr) return;
    if (isAncestorOf(next)) continue;
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(window()) && next->isEnabled()) break;
  }
  next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool TValueListEditor::focusNextPrevChild(bool next) {
  LeaveByTab(next);
  return true;
}

void TValueListEditor::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.isValid()) OpenEditorOnCurrent();
  if (!previous.isValid() || !current.isValid() || previous.row() == current.row()) return;
  // Removing rows while the selection model is still moving the cursor
  // corrupts its indexes: the blank row goes right after this event.
  QPersistentModelIndex left(previous);
  QMetaObject::invokeMethod(
      this,
      [this, left] {
        if (left.isValid() && left.row() != currentIndex().row() && RemoveIfBlank(left.row())) OpenEditorOnCurrent();
      },
      Qt::QueuedConnection);
}

void TValueListEditor::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // A click takes the focus before the press moves the current cell: an
  // editor opened now would be closed again at once by the move. The one
  // editor opens with the move, or after the press on the current cell.
  if (event->reason() == Qt::MouseFocusReason)
    QMetaObject::invokeMethod(this, [this] { OpenEditorOnCurrent(); }, Qt::QueuedConnection);
  else
    OpenEditorOnCurrent();
}

void TValueListEditor::keyPressEvent(QKeyEvent* event) {
  // Insert and Ctrl+Delete neither add nor delete rows; Down on the last row
  // stays put, as the view does by itself.
  if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TValueListEditor::OpenEditorOnCurrent() {
  QModelIndex current = currentIndex();
  if (!current.isValid()) {
    current = FModel->index(0, TValueListModel::ValueColumn);
    setCurrentIndex(current);
  }
  // Closing the previous cell's editor gives the grid the focus back, which
  // opens the editor on the new cell before the move itself asks for it: a
  // second open then fails while the first is editing.
  if (indexWidget(current)) return;
  if (hasFocus() || isAncestorOf(QWidget::focusWidget())) edit(current);
}
