#include "platform/TValueListModel.h"

namespace {

constexpr char NameValueSeparator = '=';
constexpr char KeyHasEqualsSignMessage[] = "キーは等号記号（“=”）を含めません。";
// How a screen reader names a cell: its column's title and its data row,
// counted from 1 as the user sees them.
constexpr char CellAccessibleName[] = "%1, row %2";
// A cell shows no more than fits across a screen; laying out all of a very
// long text on every repaint would make each keystroke in it slow. The
// editor and the line always hold the whole text.
constexpr qsizetype MaxCellCharacters = 4096;

QString FromBytes(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace

EKeyHasEqualsSign::EKeyHasEqualsSign() : Exception(KeyHasEqualsSignMessage) {}

int TValueListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return FStrings.Empty() ? 1 : static_cast<int>(FStrings.Count());
}

int TValueListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

std::string TValueListModel::NameAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= FStrings.Count()) return {};
  const std::string& line = FStrings[static_cast<std::size_t>(row)];
  const auto pos = line.find(NameValueSeparator);
  return pos == std::string::npos ? std::string() : line.substr(0, pos);
}

std::string TValueListModel::ValueAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= FStrings.Count()) return {};
  const std::string& line = FStrings[static_cast<std::size_t>(row)];
  const auto pos = line.find(NameValueSeparator);
  return pos == std::string::npos ? line : line.substr(pos + 1);
}

bool TValueListModel::IsBlankLine(int row) const {
  return static_cast<std::size_t>(row) < FStrings.Count() && NameAt(row).empty() && ValueAt(row).empty();
}

QVariant TValueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const QString text = FromBytes(index.column() == NameColumn ? NameAt(index.row()) : ValueAt(index.row()));
      return text.size() > MaxCellCharacters ? text.left(MaxCellCharacters) : text;
    }
    case Qt::EditRole:
    case Qt::AccessibleDescriptionRole:  // what the cell holds, read after its name
      return FromBytes(index.column() == NameColumn ? NameAt(index.row()) : ValueAt(index.row()));
    case Qt::AccessibleTextRole:
      return QString::fromUtf8(CellAccessibleName).arg(FTitles[index.column()]).arg(index.row() + 1);
    default:
      return {};
  }
}

QVariant TValueListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return FTitles[section];
}

Qt::ItemFlags TValueListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TValueListModel::SetCell(int row, int column, const std::string& text) {
  if (column == NameColumn && text.find(NameValueSeparator) != std::string::npos) throw EKeyHasEqualsSign();
  if (row < 0) return;
  const bool newLine = static_cast<std::size_t>(row) >= FStrings.Count();
  if (newLine && (text.empty() || row != 0 || !FStrings.Empty())) return;
  std::string name = column == NameColumn ? text : NameAt(row);
  std::string value = column == ValueColumn ? text : ValueAt(row);
  std::string line = name + NameValueSeparator + value;
  if (newLine)
    FStrings.Add(std::move(line));  // the blank row on show already stands for it
  else
    FStrings.Put(static_cast<std::size_t>(row), std::move(line));
  emit dataChanged(index(row, NameColumn), index(row, ValueColumn));
}

void TValueListModel::AppendLine(const std::string& line) {
  if (FStrings.Empty()) {
    FStrings.Add(line);
    emit dataChanged(index(0, NameColumn), index(0, ValueColumn));
    return;
  }
  const int row = static_cast<int>(FStrings.Count());
  beginInsertRows({}, row, row);
  FStrings.Add(line);
  endInsertRows();
}

void TValueListModel::RemoveLine(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= FStrings.Count()) return;
  if (FStrings.Count() == 1) {
    // The last line goes, but the grid keeps its one blank row.
    FStrings.Delete(0);
    emit dataChanged(index(0, NameColumn), index(0, ValueColumn));
    return;
  }
  beginRemoveRows({}, row, row);
  FStrings.Delete(static_cast<std::size_t>(row));
  endRemoveRows();
}

void TValueListModel::SetTitles(const QString& name, const QString& value) {
  FTitles[0] = name;
  FTitles[1] = value;
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}
