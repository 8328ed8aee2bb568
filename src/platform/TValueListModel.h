#pragma once
// The table model behind the value list editor: the lines of one string list
// seen as Name/Value rows, with the blank row of an empty list.

#include "platform/Exception.h"
#include "platform/TStringList.h"

#include <QAbstractTableModel>

#include <string>

// A name may not hold "=": the line's name ends at its first "=".
class EKeyHasEqualsSign : public Exception {
public:
  EKeyHasEqualsSign();
};

class TValueListModel : public QAbstractTableModel {
public:
  static constexpr int NameColumn = 0;
  static constexpr int ValueColumn = 1;

  explicit TValueListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Writes a cell's text to its line; raises EKeyHasEqualsSign for a name
  // holding "=". Typing into the blank row of an empty list makes its line.
  void SetCell(int row, int column, const std::string& text);
  std::string NameAt(int row) const;
  std::string ValueAt(int row) const;
  bool IsBlankLine(int row) const;

  const TStringList& Strings() const { return FStrings; }
  void AppendLine(const std::string& line);
  void RemoveLine(int row);
  void SetTitles(const QString& name, const QString& value);

private:
  TStringList FStrings;
  QString FTitles[2] = {QStringLiteral("Key"), QStringLiteral("Value")};
};
