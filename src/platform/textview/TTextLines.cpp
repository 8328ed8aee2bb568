#include "platform/textview/TTextLines.h"

#include "platform/PageAdvice.h"
#include "platform/RunInParts.h"
#include "platform/textview/ByteScan.h"
#include "platform/textview/LineBreaks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// A text this large is scanned, copied and indexed by several threads at
// once: the copy's cost is mostly the first touch of each fresh page, and
// the kernel serves those faults in parallel.
constexpr std::size_t ParallelFromBytes = std::size_t{4} << 20;
constexpr unsigned MaxThreads = 4;
// Texts are made on the interface thread, but a count that cannot tear costs nothing.
std::atomic<std::uint64_t> LastGeneration{0};

unsigned PartsFor(std::size_t count) {
  return count < ParallelFromBytes ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
}

std::size_t BlocksOf(std::size_t bytes) { return (bytes + TTextLines::BlockBytes - 1) / TTextLines::BlockBytes; }

// Parts of `blocks` blocks, each a run of whole blocks.
struct TBlockParts {
  std::size_t Blocks;
  unsigned Parts;
  std::size_t First(unsigned part) const { return part == Parts ? Blocks : Blocks / Parts * part; }
};

// What one part of the bytes holds: where it first holds a zero byte, if it
// does, and the CR LFs of its blocks up to there; and whether it differs
// from the text held, where that was compared.
struct TPartScan {
  static constexpr std::size_t None = SIZE_MAX;
  std::size_t Zero = None;
  std::uint64_t TwoByte = 0;
  bool Differs = false;
};

// Indexes blocks [first, last) of `bytes`, a text of `count` bytes unless a
// zero byte cuts it first: breaks[b + 1] gets block b's breaks, and the scan
// ends at the block that holds a zero byte. With `out`, copies each block
// there as it goes, so the index reads it while it is in the cache; with
// `held` (a text of the same size), compares each block with it the same
// way. Part `part` of several stops early once an earlier part has met a
// zero byte (`zeroPart`, the earliest so far), as the text then ends before it.
TPartScan IndexPart(const char* bytes, std::size_t count, std::size_t first, std::size_t last,
                    std::vector<std::uint64_t>& breaks, char* out, const char* held, unsigned part,
                    std::atomic<unsigned>& zeroPart) {
  TPartScan scan;
  for (std::size_t block = first; block < last && zeroPart.load(std::memory_order_relaxed) > part; ++block) {
    const char* const start = bytes + block * TTextLines::BlockBytes;
    const char* const end = bytes + std::min((block + 1) * TTextLines::BlockBytes, count);
    const auto* zero = static_cast<const char*>(std::memchr(start, '\0', static_cast<std::size_t>(end - start)));
    const char* const stop = zero ? zero : end;
    if (out) std::memcpy(out + (start - bytes), start, static_cast<std::size_t>(stop - start));
    if (held && !scan.Differs)
      scan.Differs = std::memcmp(held + (start - bytes), start, static_cast<std::size_t>(stop - start)) != 0;
    const TBreakCount counted = CountLineBreaks(start, stop, zero ? stop : bytes + count);
    breaks[block + 1] = counted.Breaks;
    scan.TwoByte += counted.TwoByte;
    if (zero) {
      scan.Zero = static_cast<std::size_t>(zero - bytes);
      for (unsigned seen = zeroPart.load(); seen > part && !zeroPart.compare_exchange_weak(seen, part);) {
      }
      break;
    }
  }
  return scan;
}

// The text's length (up to the first zero byte) and its CR LFs, from the
// parts' scans: the first part that met a zero byte ends the text.
struct TTextScan {
  std::size_t Length;
  bool Zero = false;
  std::uint64_t TwoByte = 0;
  bool Differs = false;  // from the text held, where that was compared
};
TTextScan MergeParts(const std::vector<TPartScan>& scans, std::size_t count) {
  TTextScan text{count};
  for (const TPartScan& scan : scans) {
    text.TwoByte += scan.TwoByte;
    text.Differs = text.Differs || scan.Differs;
    if (scan.Zero == TPartScan::None) continue;
    text.Length = scan.Zero;
    text.Zero = true;
    break;
  }
  return text;
}

// The running sums of the text's blocks, the rest dropped.
void SumBreaks(std::vector<std::uint64_t>& breaks, std::size_t length) {
  const std::size_t blocks = BlocksOf(length);
  breaks.resize(blocks + 1);
  for (std::size_t block = 0; block < blocks; ++block) breaks[block + 1] += breaks[block];
}

// How many bytes of `a` and `b` (of `count` each) are alike from the start:
// memcmp a block at a time, so the same reply of a gigabyte posted twice
// compares at memory speed.
std::size_t AlikeBytes(const char* a, const char* b, std::size_t count) {
  constexpr std::size_t Step = 4096;
  std::size_t alike = 0;
  while (count - alike >= Step && std::memcmp(a + alike, b + alike, Step) == 0) alike += Step;
  while (alike < count && a[alike] == b[alike]) ++alike;
  return alike;
}

// Whether two texts read the same once every break is one CR LF, as the
// pane gives its text out: the same bytes between breaks and a break
// wherever the other has one, whichever bytes either has it as.
bool SameWithUniformBreaks(const char* a, std::size_t aSize, const char* b, std::size_t bSize) {
  std::size_t i = 0, j = 0;
  for (;;) {
    const std::size_t alike = AlikeBytes(a + i, b + j, std::min(aSize - i, bSize - j));
    i += alike;
    j += alike;
    // A run that ended inside a break one side has begun as CR like the
    // other: that LF is part of the break already matched.
    if (InsideLineBreak(a, aSize, i)) {
      ++i;
    } else if (InsideLineBreak(b, bSize, j)) {
      ++j;
    } else if (i < aSize && j < bSize && ::LineBreakLengthAt(a, aSize, i) != 0 && ::LineBreakLengthAt(b, bSize, j) != 0) {
      i += ::LineBreakLengthAt(a, aSize, i);
      j += ::LineBreakLengthAt(b, bSize, j);
    } else {
      return i == aSize && j == bSize;
    }
  }
}

}  // namespace

TTextLines::TTextLines() = default;
TTextLines::~TTextLines() = default;

bool TTextLines::Assign(const TSharedBytes& bytes) {
  if (const std::optional<bool> changed = TryShare(bytes)) return *changed;
  return Assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// One pass over the bytes, a block at a time: each block is scanned for a
// zero byte and its breaks counted while it is still in the cache, so a
// reply costs one read of its bytes and no copy.
std::optional<bool> TTextLines::TryShare(const TSharedBytes& shared) {
  const char* const bytes = reinterpret_cast<const char*>(shared.Data());
  const std::size_t count = shared.Size();
  const TBlockParts parts{BlocksOf(count), PartsFor(count)};
  std::vector<std::uint64_t> breaks(parts.Blocks + 1, 0);
  std::vector<TPartScan> scans(parts.Parts);
  std::atomic<unsigned> zeroPart{parts.Parts};
  // A text held of the same size in another block is compared as the
  // blocks are indexed, while they are in the cache and on every part.
  const char* const held = FSize == count && count != 0 && FData.get() != bytes ? FData.get() : nullptr;
  RunInParts(parts.Parts, [&](unsigned part) {
    scans[part] = IndexPart(bytes, count, parts.First(part), parts.First(part + 1), breaks, nullptr, held, part, zeroPart);
  });
  const TTextScan text = MergeParts(scans, count);
  // A text cut to less than half the bytes is copied: the rest would stay
  // alive for nothing.
  if (text.Length == 0 || text.Length < count - count / 2) return std::nullopt;
  if (held && !text.Zero && !text.Differs) {
    // The very bytes held, in a block of their own (the same reply posted
    // again): the lines move to the new block, whose index is the one they
    // have, so that the old block goes and the reply is held once.
    FCollapse.reset();
    FData = std::shared_ptr<const char[]>(std::make_shared<const TSharedBytes>(shared), bytes);
    FShared = true;
    return false;
  }
  if (!text.Zero && ((bytes == FData.get() && text.Length == FSize) ||
                     SameWithUniformBreaks(bytes, text.Length, FData.get(), FSize)))
    return false;
  SumBreaks(breaks, text.Length);
  // The text's pointer, keeping the whole block it lies in alive.
  std::shared_ptr<const char[]> data(std::make_shared<const TSharedBytes>(shared), bytes);
  Take(std::move(data), text.Length, true, std::move(breaks), text.TwoByte);
  return true;
}

void TTextLines::Take(std::shared_ptr<const char[]> data, std::size_t size, bool shared, std::vector<std::uint64_t> breaks,
                      std::uint64_t twoByteBreaks) {
  FCollapse.reset();
  FData = std::move(data);
  FShared = shared;
  FSize = FCapacity = size;
  FBreaksBeforeBlock = std::move(breaks);
  FTwoByteBreaks = twoByteBreaks;
  FGeneration = ++LastGeneration;
  // Shared bytes are their owner's to collapse; a copy is the text's own.
  if (!shared) FCollapse = PageAdvice::CollapseWhileHeld(std::shared_ptr<const void>(FData, FData.get()), FData.get(), size,
                                                           std::chrono::milliseconds(0));
}

bool TTextLines::Assign(const char* bytes, std::size_t count) {
  // Where the text ends, first: the copy then takes the exact room, so a cut
  // near the start takes none.
  const unsigned partCount = PartsFor(count);
  const auto partStart = [&](unsigned part) { return part == partCount ? count : count / partCount * part; };
  std::vector<std::size_t> zeros(partCount, TPartScan::None);
  RunInParts(partCount, [&](unsigned part) {
    if (count == 0) return;  // no bytes, perhaps no pointer
    if (const void* zero = std::memchr(bytes + partStart(part), '\0', partStart(part + 1) - partStart(part)))
      zeros[part] = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
  });
  const auto firstZero = std::find_if(zeros.begin(), zeros.end(), [](std::size_t at) { return at != TPartScan::None; });
  const bool zero = firstZero != zeros.end();
  const std::size_t length = zero ? *firstZero : count;

  // A text with a zero byte differs from every text held, which has none.
  if (!zero && SameWithUniformBreaks(bytes, length, FData.get(), FSize)) return false;

  // Made beside the text held, which stays if there is no room for them.
  std::shared_ptr<char[]> made(length != 0 ? new char[length] : nullptr);
  const TBlockParts parts{BlocksOf(length), PartsFor(length)};
  std::vector<std::uint64_t> breaks(parts.Blocks + 1, 0);
  std::vector<TPartScan> scans(parts.Parts);
  std::atomic<unsigned> zeroPart{parts.Parts};  // none: the copy ends before any
  RunInParts(parts.Parts, [&](unsigned part) {
    scans[part] =
        IndexPart(bytes, length, parts.First(part), parts.First(part + 1), breaks, made.get(), nullptr, part, zeroPart);
  });
  const TTextScan text = MergeParts(scans, length);
  SumBreaks(breaks, length);
  Take(std::move(made), length, false, std::move(breaks), text.TwoByte);
  return true;
}

std::uint64_t TTextLines::BreaksBefore(std::size_t offset) const {
  offset = std::min(offset, FSize);
  const std::size_t block = offset / BlockBytes;
  const char* const data = FData.get();
  return FBreaksBeforeBlock[block] + CountLineBreaks(data + block * BlockBytes, data + offset, data + FSize).Breaks;
}

namespace {

// Just past the last break that ends in [from, to) of the text [0, size), or 0.
std::size_t AfterLastBreakIn(const char* data, std::size_t size, std::size_t from, std::size_t to) {
  const char* last = FindLastLineBreakByte(data + from, data + to);
  // A CR whose LF lies at `to` ends no break here; anything before it may.
  if (last && !EndsLineBreak(data, size, static_cast<std::size_t>(last - data)))
    last = FindLastLineBreakByte(data + from, last);
  return last ? static_cast<std::size_t>(last - data) + 1 : 0;
}

}  // namespace

std::size_t TTextLines::LineStartOf(std::size_t offset) const {
  offset = std::min(offset, FSize);
  const char* const data = FData.get();
  if (InsideLineBreak(data, FSize, offset)) --offset;
  const std::size_t blockStart = offset - offset % BlockBytes;
  if (offset == 0) return 0;
  if (const std::size_t after = AfterLastBreakIn(data, FSize, blockStart, offset)) return after;
  const std::uint64_t before = FBreaksBeforeBlock[blockStart / BlockBytes];
  if (before == 0) return 0;
  // The block that holds the last byte of break number `before - 1` (from 0), scanned from its end.
  const auto holder = std::upper_bound(FBreaksBeforeBlock.begin(), FBreaksBeforeBlock.end(), before - 1) - 1;
  const std::size_t start = static_cast<std::size_t>(holder - FBreaksBeforeBlock.begin()) * BlockBytes;
  return AfterLastBreakIn(data, FSize, start, std::min(start + BlockBytes, FSize));
}

std::size_t TTextLines::LineEndOf(std::size_t offset) const {
  if (offset >= FSize) return FSize;
  const char* const data = FData.get();
  if (InsideLineBreak(data, FSize, offset)) return offset - 1;
  const std::size_t blockEnd = std::min(offset - offset % BlockBytes + BlockBytes, FSize);
  if (const char* hit = FindLineBreakByte(data + offset, data + blockEnd); hit != data + blockEnd)
    return static_cast<std::size_t>(hit - data);
  const std::uint64_t through = FBreaksBeforeBlock[BlocksOf(blockEnd)];
  // The first block after this one whose breaks come after `through`.
  const auto next = std::upper_bound(FBreaksBeforeBlock.begin(), FBreaksBeforeBlock.end(), through);
  if (next == FBreaksBeforeBlock.end()) return FSize;
  const std::size_t start = static_cast<std::size_t>(next - FBreaksBeforeBlock.begin() - 1) * BlockBytes;
  const auto hit = static_cast<std::size_t>(FindLineBreakByte(data + start, data + std::min(start + BlockBytes, FSize)) - data);
  // The LF of a CR LF whose CR ends the block before.
  return InsideLineBreak(data, FSize, hit) ? hit - 1 : hit;
}

std::size_t TTextLines::NextLineStartOf(std::size_t offset) const {
  const std::size_t end = LineEndOf(offset);
  return end + LineBreakLengthAt(end);
}

std::size_t TTextLines::LineBreakLengthAt(std::size_t offset) const { return ::LineBreakLengthAt(FData.get(), FSize, offset); }
