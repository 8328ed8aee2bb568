#pragma once
// The parameter lines: an ordered list of 8-bit text lines, kept in the order
// they were added, duplicates kept, never sorted. A line is a bare name (no
// "=") or name "=" value; the value may hold further "=". The grid keeps its
// rows in one, Post hands one to the worker, and the form post turns one into
// the request body.

#include <cstddef>
#include <string>
#include <vector>

class TStringList {
public:
  std::size_t Count() const { return FLines.size(); }
  bool Empty() const { return FLines.empty(); }

  const std::string& operator[](std::size_t index) const { return FLines.at(index); }
  void Put(std::size_t index, std::string line) { FLines.at(index) = std::move(line); }

  void Add(std::string line) { FLines.push_back(std::move(line)); }
  void AddStrings(const TStringList& other);
  void Insert(std::size_t index, std::string line);
  void Delete(std::size_t index);
  void Clear() { FLines.clear(); }

  // The text before the first "=" of line `index`; empty for a bare name line.
  std::string Names(std::size_t index) const;
  // The text after the first "=" of line `index`; empty for a bare name line.
  std::string ValueFromIndex(std::size_t index) const;
  // The topmost line that holds "=" and whose name is the same name (case
  // ignored, nothing trimmed); -1 when there is none. Bare names never match.
  long IndexOfName(const std::string& name) const;
  // The value of the line IndexOfName finds, or empty.
  std::string Values(const std::string& name) const;

  const std::vector<std::string>& Lines() const { return FLines; }
  bool operator==(const TStringList&) const = default;

private:
  std::vector<std::string> FLines;
};
