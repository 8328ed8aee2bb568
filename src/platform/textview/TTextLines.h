#pragma once
// The text a read-only view shows, held once as 8-bit bytes as they came,
// cut at the first zero byte, and an index of where lines start. A line
// break is CR LF, a lone CR or a lone LF (LineBreaks.h), and every offset is
// a byte offset into those bytes.
// Bytes that come shared are held as they are, in their owner's block: a
// reply of a gigabyte is then indexed, never copied, whatever its breaks.
// Bytes handed as a pointer are copied once. Either way one pass (split over
// threads for large texts) finds the zero byte and indexes the breaks. The
// index counts line breaks per block of BlockBytes, so it costs a few bytes
// per block whatever the lines look like, and any line start or end is found
// by a binary search plus a scan of one block.
// A copy of many megabytes is collapsed into huge pages while it is held
// (PageAdvice::TCollapseToHugePages), so that the next reply, or the end of
// the program, frees it in a few milliseconds; shared bytes are left to
// their owner. Knows nothing of Qt.

#include "platform/TSharedBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace PageAdvice {
class TCollapseToHugePages;
}

class TTextLines {
public:
  static constexpr std::size_t BlockBytes = 4096;

  TTextLines();
  ~TTextLines();
  TTextLines(const TTextLines&) = delete;
  TTextLines& operator=(const TTextLines&) = delete;

  // Replaces the text with a copy of `bytes` cut at the first zero byte;
  // returns false and keeps the text held when the result equals it once
  // every break is read as CR LF (LF and CR LF are the same text). The new text goes into
  // a block of its own: the bytes held before are never written, so a
  // holder of SharedData() keeps them as they were.
  bool Assign(const char* bytes, std::size_t count);
  // The same, holding `bytes` themselves where the text keeps most of them
  // alive (a cut near the start is copied instead, so a few bytes never keep
  // a large block).
  bool Assign(const TSharedBytes& bytes);

  // Changes whenever Assign() changes the text, and differs between every
  // text any TTextLines has held.
  std::uint64_t Generation() const { return FGeneration; }
  const char* Data() const { return FData.get(); }
  // The bytes, shared: valid for as long as the holder keeps them.
  std::shared_ptr<const char[]> SharedData() const { return FData; }
  std::size_t Size() const { return FSize; }
  // Lines, counting the (possibly empty) one after the last break.
  std::uint64_t LineCount() const { return BreaksBefore(FSize) + 1; }

  // The start and end (its break's first byte or the text's end) of the
  // line holding `offset`; the LF of a CR LF belongs to the line it ends.
  std::size_t LineStartOf(std::size_t offset) const;
  std::size_t LineEndOf(std::size_t offset) const;
  std::uint64_t LineOf(std::size_t offset) const { return BreaksBefore(offset); }
  // The start of the line after the one holding `offset`, or the text's end.
  std::size_t NextLineStartOf(std::size_t offset) const;
  // Bytes of the break starting at `offset` (LineBreakLengthAt).
  std::size_t LineBreakLengthAt(std::size_t offset) const;
  // Breaks that are CR LF, for the length of the text given out (HeldText.h).
  std::uint64_t TwoByteBreaks() const { return FTwoByteBreaks; }

  // Whether the text is held in the block it was given in, not in a copy.
  bool Shared() const { return FShared; }
  // Bytes held for the text and its index, for the memory figures.
  std::size_t HeldBytes() const { return FCapacity + FBreaksBeforeBlock.capacity() * sizeof(std::uint64_t); }

private:
  std::uint64_t BreaksBefore(std::size_t offset) const;
  // Holds `bytes` as they are, up to a zero byte, and returns what Assign
  // returns; empty, changing nothing, when a copy is better.
  std::optional<bool> TryShare(const TSharedBytes& bytes);
  // Takes the new text and its index.
  void Take(std::shared_ptr<const char[]> data, std::size_t size, bool shared, std::vector<std::uint64_t> breaks,
            std::uint64_t twoByteBreaks);

  std::shared_ptr<const char[]> FData;
  bool FShared = false;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  std::uint64_t FGeneration = 0;
  // [b]: line breaks whose last byte lies before block b; one more entry
  // than blocks. A CR LF across a block's edge counts in the later block.
  std::vector<std::uint64_t> FBreaksBeforeBlock{0};
  std::uint64_t FTwoByteBreaks = 0;
  // A large copy is collapsed into huge pages while it is shown, so that it
  // frees quickly when it goes. Last, so that it stops before the text goes.
  std::unique_ptr<PageAdvice::TCollapseToHugePages> FCollapse;
};
