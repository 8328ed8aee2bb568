/*
 * Converts offsets between bytes and UTF-16 units, in both directions. Update records running unit
 * counts at block marks, each moved back to a character start so that no character is split; a
 * query takes one count and decodes on from its mark. Update has to run before the queries, which
 * read through the pointer it keeps.
 */
#include "platform/textview/TShownUnitIndex.h"

#include "platform/textview/ShownCharacters.h"

#include <algorithm>

std::size_t TShownUnitIndex::Mark(std::size_t block) const {
  const std::size_t nominal = std::min(block * TTextLines::BlockBytes, FText->Size());
  return CharacterStartAtOrBefore(FText->Data(), FText->Size(), nominal);
}

void TShownUnitIndex::Update(const TTextLines& text) {
  if (FText == &text && FGeneration == text.Generation()) return;
  FText = &text;
  FGeneration = text.Generation();
  // A text of 8192 bytes makes 3 blocks, so that offset 8192 still finds its count.
  const std::size_t blocks = text.Size() / TTextLines::BlockBytes + 1;
  FUnitsBeforeMark.assign(1, 0);
  FUnitsBeforeMark.reserve(blocks + 1);
  for (std::size_t block = 1; block <= blocks; ++block) {
    const std::size_t from = Mark(block - 1), to = Mark(block);
    FUnitsBeforeMark.push_back(FUnitsBeforeMark.back() + ShownUnitCount(text.Data() + from, to - from));
  }
  FTotal = FUnitsBeforeMark.back();
}

std::size_t TShownUnitIndex::UnitsBefore(std::size_t offset) const {
  offset = std::min(offset, FText->Size());
  // A block's mark is at most its first byte, so never past `offset`.
  const std::size_t block = offset / TTextLines::BlockBytes;
  const std::size_t mark = Mark(block);
  return FUnitsBeforeMark[block] + ShownUnitCount(FText->Data() + mark, offset - mark);
}

std::size_t TShownUnitIndex::OffsetOfUnit(std::size_t unit) const {
  if (unit >= FTotal) return FText->Size();
  // The first count is 0 and the last exceeds `unit`, so a holder is always found.
  const auto holder = std::upper_bound(FUnitsBeforeMark.begin(), FUnitsBeforeMark.end(), unit) - 1;
  std::size_t at = Mark(static_cast<std::size_t>(holder - FUnitsBeforeMark.begin()));
  std::size_t units = *holder;
  const auto* bytes = reinterpret_cast<const unsigned char*>(FText->Data());
  for (;;) {
    const TShownCharacter c = DecodeShownCharacter(bytes + at, FText->Size() - at);
    const std::size_t width = c.CodePoint > 0xFFFF ? 2 : 1;
    // Both halves of a surrogate pair lead to its character: with 5 units before it, units 5 and 6
    // return its start.
    if (units + width > unit) return at;
    units += width;
    at += c.Length;
  }
}
