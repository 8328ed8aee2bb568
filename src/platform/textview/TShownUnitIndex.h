#pragma once
// Where the text view's characters fall in UTF-16 units, the offsets a
// screen reader speaks in, against the bytes the view holds. Made in one pass
// on first use (only an assistive tool asks), a count per block of bytes.

#include "platform/textview/TTextLines.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TShownUnitIndex {
public:
  // Made again when the text has changed since the last call.
  void Update(const TTextLines& text);
  std::size_t TotalUnits() const { return FTotal; }
  // Units of the characters before the character start `offset`.
  std::size_t UnitsBefore(std::size_t offset) const;
  // The start of the character that unit `unit` belongs to.
  std::size_t OffsetOfUnit(std::size_t unit) const;

private:
  std::size_t Mark(std::size_t block) const;

  const TTextLines* FText = nullptr;
  std::uint64_t FGeneration = ~std::uint64_t{0};
  std::vector<std::uint64_t> FUnitsBeforeMark;  // [b]: units before block b's first character start
  std::size_t FTotal = 0;
};
