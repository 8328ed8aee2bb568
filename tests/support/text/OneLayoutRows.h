#pragma once
// What "exact rows" means for the text pane: where one QTextLayout of a whole
// line, wrapped as the pane wraps, starts its rows. Laying out a line without
// a break chance costs Qt the square of its length, so tests keep such lines
// to some hundred KiB.

#include "platform/textview/ShownCharacters.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The row starts of one layout of `line`, as byte offsets into the line.
inline std::vector<std::size_t> RowStartsOfOneLayout(const std::string& line, const QFont& font, qreal width) {
  QString characters;
  std::vector<std::uint32_t> byteOfUnit;
  AppendShownCharacters(line.data(), line.size(), characters, &byteOfUnit);
  QTextLayout layout(characters, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::size_t> starts;
  for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
    row.setLineWidth(width);
    starts.push_back(byteOfUnit[static_cast<std::size_t>(row.textStart())]);
  }
  layout.endLayout();
  return starts;
}

// Where the first row laid out from byte `start` of `line` ends.
inline std::size_t FirstRowEnd(const std::string& line, std::size_t start, std::size_t rowBytes, const QFont& font,
                        qreal width) {
  const std::size_t end = std::min(line.size(), start + 2 * rowBytes + 64);
  QString characters;
  std::vector<std::uint32_t> byteOfUnit;
  AppendShownCharacters(line.data() + start, end - start, characters, &byteOfUnit);
  QTextLayout layout(characters, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine row = layout.createLine();
  row.setLineWidth(width);
  layout.endLayout();
  return start + byteOfUnit[static_cast<std::size_t>(row.textStart() + row.textLength())];
}

// The row starts of a layout from each row's start, as the pane lays a long
// line out: a piece at a time from a row's start. Where one layout of the
// whole line shapes it whole, the same rows as that layout; but it shapes a
// long run of one script in chunks of ShapingChunkUnits UTF-16 units and does
// not kern the pair that straddles two chunks, so past the first chunk a
// kerned pair there can end its row a character apart.
constexpr std::size_t ShapingChunkUnits = 4096;
inline std::vector<std::size_t> RowStartsLaidFromEachRow(const std::string& line, const QFont& font, qreal width,
                                                         std::size_t rowBytes) {
  std::vector<std::size_t> starts = {0};
  for (;;) {
    const std::size_t end = FirstRowEnd(line, starts.back(), rowBytes, font, width);
    if (end >= line.size()) return starts;
    starts.push_back(end);
  }
}
