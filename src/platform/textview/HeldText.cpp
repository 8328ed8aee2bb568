#include "platform/textview/HeldText.h"

#include "platform/textview/ByteScan.h"
#include "platform/textview/LineBreaks.h"
#include "platform/textview/TTextLines.h"

#include <algorithm>

std::string_view THeldTextReader::Next(std::size_t room) {
  if (AtEnd()) return {};
  // The reader moves a whole break at a time, so a break starts wherever it stands.
  if (const std::size_t breakLength = LineBreakLengthAt(FData + FAt, FSize - FAt, 0)) {
    if (room < FLineBreak.size()) return {};
    FAt += breakLength;
    return FLineBreak;
  }
  const std::size_t span = std::min(room, FSize - FAt);
  const char* const found = FindLineBreakByte(FData + FAt, FData + FAt + span);
  const std::string_view piece(FData + FAt, static_cast<std::size_t>(found - (FData + FAt)));
  FAt += piece.size();
  return piece;
}

std::string HeldTextWithBreaks(const char* data, std::size_t size, std::string_view lineBreak) {
  std::string out;
  out.reserve(size + CountLineBreaks(data, data + size, data + size).Breaks * lineBreak.size());
  THeldTextReader reader(data, size, lineBreak);
  while (!reader.AtEnd()) out += reader.Next();
  return out;
}

std::uint64_t HeldTextLength(const TTextLines& lines, std::string_view lineBreak) {
  const std::uint64_t breaks = lines.LineCount() - 1;
  // Each break's bytes held (one, or two for CR LF) give way to `lineBreak`.
  return lines.Size() - (breaks + lines.TwoByteBreaks()) + breaks * lineBreak.size();
}
