#pragma once
// The text a read-only view shows, held once as 8-bit bytes with each line
// break as LF alone, and an index of where lines start.
// Assign() makes it from raw bytes in one pass (and a scan before it that
// finds the length; both split over threads for large texts): CR LF, lone CR and lone LF
// each become one break (so LF CR is two), and the text ends at the first
// zero byte. The index counts line breaks per block of BlockBytes, so it
// costs a few bytes per block whatever the lines look like, and any line
// start or end is found by a binary search plus a scan of one block.
// Knows nothing of Qt.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TTextLines {
public:
  static constexpr std::size_t BlockBytes = 4096;

  TTextLines() = default;
  TTextLines(const TTextLines&) = delete;
  TTextLines& operator=(const TTextLines&) = delete;

  // Replaces the text with `bytes` made uniform and cut; returns false and
  // keeps the text held when the result equals it. The new text goes into
  // a block of its own: the bytes held before are never written, so a
  // holder of SharedData() keeps them as they were.
  bool Assign(const char* bytes, std::size_t count);

  // Changes whenever Assign() changes the text, and differs between every
  // text any TTextLines has held.
  std::uint64_t Generation() const { return FGeneration; }
  const char* Data() const { return FData.get(); }
  // The bytes, shared: valid for as long as the holder keeps them.
  std::shared_ptr<const char[]> SharedData() const { return FData; }
  std::size_t Size() const { return FSize; }
  // Lines, counting the (possibly empty) one after the last break.
  std::uint64_t LineCount() const { return BreaksBefore(FSize) + 1; }

  // The start and end (its break or the text's end) of the line holding `offset`.
  std::size_t LineStartOf(std::size_t offset) const;
  std::size_t LineEndOf(std::size_t offset) const;
  std::uint64_t LineOf(std::size_t offset) const { return BreaksBefore(offset); }

  // Bytes held for the text and its index, for the memory figures.
  std::size_t HeldBytes() const { return FCapacity + FBreaksBeforeBlock.capacity() * sizeof(std::uint64_t); }

private:
  std::uint64_t BreaksBefore(std::size_t offset) const;

  std::shared_ptr<char[]> FData;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  std::uint64_t FGeneration = 0;
  // [b]: line breaks in the bytes before block b; one more entry than blocks.
  std::vector<std::uint64_t> FBreaksBeforeBlock{0};
};
