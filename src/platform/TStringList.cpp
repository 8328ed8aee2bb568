/*
 * Stores lines whole and splits them at the first "=" on each lookup, so no separate name index
 * needs updating when lines change. Values builds on IndexOfName and ValueFromIndex.
 */
#include "platform/TStringList.h"

#include "platform/NameComparison.h"

#include <stdexcept>

void TStringList::AddStrings(const TStringList& other) {
  FLines.insert(FLines.end(), other.FLines.begin(), other.FLines.end());
}

void TStringList::Insert(std::size_t index, std::string line) {
  // An index equal to the count is accepted and appends; Delete refuses it.
  if (index > FLines.size()) throw std::out_of_range("TStringList::Insert");
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TStringList::Delete(std::size_t index) {
  if (index >= FLines.size()) throw std::out_of_range("TStringList::Delete");
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TStringList::Names(std::size_t index) const {
  const std::string& line = FLines.at(index);
  const auto equals = line.find('=');
  return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

// For "a=b=c" this gives "b=c", while Names gives "a".
std::string TStringList::ValueFromIndex(std::size_t index) const {
  const std::string& line = FLines.at(index);
  const auto equals = line.find('=');
  return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

long TStringList::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    const auto equals = FLines[i].find('=');
    // Without the npos test, substr would take a bare line whole and let it match as a name.
    if (equals != std::string::npos &&
        SameName(std::string_view(FLines[i]).substr(0, equals), name)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// A missing name and a line such as "a=" both give an empty string; IndexOfName tells them apart.
std::string TStringList::Values(const std::string& name) const {
  const long index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(static_cast<std::size_t>(index));
}
