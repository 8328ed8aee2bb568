#include "platform/textview/HeldText.h"

#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <cstring>

std::string_view THeldTextReader::Next(std::size_t room) {
  if (AtEnd()) return {};
  if (FData[FAt] == '\n') {
    if (room < FLineBreak.size()) return {};
    ++FAt;
    return FLineBreak;
  }
  const std::size_t span = std::min(room, FSize - FAt);
  const void* found = std::memchr(FData + FAt, '\n', span);
  const std::size_t run = found ? static_cast<std::size_t>(static_cast<const char*>(found) - (FData + FAt)) : span;
  const std::string_view piece(FData + FAt, run);
  FAt += run;
  return piece;
}

std::string HeldTextWithBreaks(const char* data, std::size_t size, std::string_view lineBreak) {
  std::string out;
  out.reserve(size + CountLineFeeds(data, data + size) * lineBreak.size());
  THeldTextReader reader(data, size, lineBreak);
  while (!reader.AtEnd()) out += reader.Next();
  return out;
}
