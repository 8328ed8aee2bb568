#pragma once
// A long line between two short ones, its rows made exact by the walk
// (TWrappedRows::Want and Refine) from its end, as a pane at the end asks
// for them, a step at a time as the pane's slices go.

#include "platform/textview/TTextLines.h"
#include "platform/textview/TWrappedRows.h"
#include "platform/textview/TextSegments.h"

#include <QFont>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class TWalkedLine {
public:
  static constexpr std::size_t LineStart = 7;  // after "before\n"

  TWalkedLine(const std::string& line, const QFont& font, qreal width) : FLineSize(line.size()), Rows(Lines) {
    const std::string text = "before\n" + line + "\nafter";
    Lines.Assign(text.data(), text.size());
    Rows.Reset(font, width);
    // First the rows near the end, on guessed run starts, as a view at the end has them.
    Rows.RowOf(LineStart + line.size() - 1);
    Rows.Want(LineStart + line.size());
    RefinedAtFirst = Rows.Refining();
    // The walk's steps are bounded by the line's pieces.
    const std::size_t maxSteps = 4 * (line.size() / PieceBytes + 1);
    for (std::size_t steps = 0; Rows.Refining() && steps < maxSteps; ++steps)
      Rows.Refine(std::chrono::steady_clock::now());
  }

  // Whether the walk ended within its bound.
  bool Walked() const { return !Rows.Refining(); }
  // The line's row starts walking down, as offsets into the line.
  std::vector<std::size_t> RowStarts() {
    std::vector<std::size_t> starts;
    TWrappedRows::TRow row = Rows.RowOf(LineStart);
    do starts.push_back(Rows.Start(row) - LineStart);
    while (Rows.Next(row) && Rows.Start(row) < LineStart + FLineSize + 1);
    return starts;
  }

private:
  std::size_t FLineSize;

public:
  TTextLines Lines;
  TWrappedRows Rows;  // of Lines
  bool RefinedAtFirst = false;  // whether the line asked for a walk
};
