#include "platform/textview/TTextLines.h"

#include "platform/PageAdvice.h"
#include "platform/RunInParts.h"
#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <atomic>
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

// Where one part of shared bytes first holds a CR or a zero byte, if it does.
struct TStopScan {
  static constexpr std::size_t None = SIZE_MAX;
  std::size_t Stop = None;
  bool Zero = false;
};

// The uniform form of bytes [from, to) of `bytes`: CR becomes LF, and an LF
// just after a CR is dropped, so each byte's outcome depends on itself and the
// byte before it alone, and the text can be cut anywhere and done in parts.
// Stops at the first zero byte. With `out`, writes the result there.
struct TPartScan {
  std::size_t Length = 0;  // bytes of uniform text the part makes
  bool Zero = false;       // the part holds a zero byte, where the text ends
};

TPartScan ScanPart(const char* bytes, std::size_t from, std::size_t to, char* out) {
  TPartScan scan;
  const char* at = bytes + from;
  const char* const end = bytes + to;
  if (from > 0 && bytes[from - 1] == '\r' && at != end && *at == '\n') ++at;
  while (at != end) {
    const char* special = FindCrOrZero(at, end);
    const auto run = static_cast<std::size_t>(special - at);
    if (out) std::memcpy(out + scan.Length, at, run);
    scan.Length += run;
    if (special == end) break;
    if (*special == '\0') {
      scan.Zero = true;
      break;
    }
    if (out) out[scan.Length] = '\n';
    ++scan.Length;
    at = special + 1;
    if (at != end && *at == '\n') ++at;
  }
  return scan;
}

}  // namespace

TTextLines::TTextLines() = default;
TTextLines::~TTextLines() = default;

bool TTextLines::Assign(const TSharedBytes& bytes) {
  if (const std::optional<bool> changed = TryShare(bytes)) return *changed;
  return Assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// One pass over the bytes, a block at a time: each block is scanned for a CR
// or a zero byte and its LFs counted while it is still in the cache, so a
// reply in the uniform form costs one read of its bytes and no copy.
std::optional<bool> TTextLines::TryShare(const TSharedBytes& shared) {
  const char* const bytes = reinterpret_cast<const char*>(shared.Data());
  const std::size_t count = shared.Size();
  const std::size_t blocks = (count + BlockBytes - 1) / BlockBytes;
  const unsigned parts = PartsFor(count);
  const auto firstBlock = [&](unsigned part) { return part == parts ? blocks : blocks / parts * part; };
  std::vector<std::uint64_t> breaks(blocks + 1, 0);
  std::vector<TStopScan> stops(parts);
  RunInParts(parts, [&](unsigned part) {
    for (std::size_t block = firstBlock(part); block < firstBlock(part + 1); ++block) {
      const char* const start = bytes + block * BlockBytes;
      const char* const end = bytes + std::min((block + 1) * BlockBytes, count);
      const char* const stop = FindCrOrZero(start, end);
      breaks[block + 1] = CountLineFeeds(start, stop);
      if (stop != end) {
        stops[part] = {static_cast<std::size_t>(stop - bytes), *stop == '\0'};
        return;
      }
    }
  });
  // The first part that stopped decides: at a CR the bytes need a change; at
  // a zero byte the text ends there.
  std::size_t length = count;
  bool zero = false;
  for (const TStopScan& scan : stops) {
    if (scan.Stop == TStopScan::None) continue;
    if (!scan.Zero) return std::nullopt;
    length = scan.Stop;
    zero = true;
    break;
  }
  // A text cut to less than half the bytes is copied: the rest would stay
  // alive for nothing.
  if (length == 0 || length < count - count / 2) return std::nullopt;
  if (!zero && length == FSize && (bytes == FData.get() || std::memcmp(bytes, FData.get(), length) == 0)) return false;

  const std::size_t textBlocks = (length + BlockBytes - 1) / BlockBytes;
  breaks.resize(textBlocks + 1);
  for (std::size_t block = 0; block < textBlocks; ++block) breaks[block + 1] += breaks[block];
  // The text's pointer, keeping the whole block it lies in alive.
  std::shared_ptr<const char[]> data(std::make_shared<const TSharedBytes>(shared), bytes);
  Take(std::move(data), length, true, std::move(breaks));
  return true;
}

void TTextLines::Take(std::shared_ptr<const char[]> data, std::size_t size, bool shared, std::vector<std::uint64_t> breaks) {
  FCollapse.reset();
  FData = std::move(data);
  FShared = shared;
  FSize = FCapacity = size;
  FBreaksBeforeBlock = std::move(breaks);
  FGeneration = ++LastGeneration;
  // Shared bytes are their owner's to collapse; a copy is the text's own.
  if (!shared) FCollapse = PageAdvice::CollapseWhileHeld(std::shared_ptr<const void>(FData, FData.get()), FData.get(), size);
}

bool TTextLines::Assign(const char* bytes, std::size_t count) {
  const unsigned parts = PartsFor(count);
  const auto partStart = [&](unsigned part) { return count / parts * part; };
  const auto partEnd = [&](unsigned part) { return part + 1 == parts ? count : partStart(part + 1); };
  std::vector<TPartScan> scans(parts);
  RunInParts(parts, [&](unsigned part) { scans[part] = ScanPart(bytes, partStart(part), partEnd(part), nullptr); });
  // Where each part's text goes; parts after the first zero make none.
  std::vector<std::size_t> offsets(parts + 1, 0);
  bool zero = false;
  for (unsigned part = 0; part < parts; ++part) {
    offsets[part + 1] = offsets[part] + (zero ? 0 : scans[part].Length);
    zero = zero || scans[part].Zero;
  }
  const std::size_t length = offsets[parts];

  // A text with a zero byte differs from every text held, which has none;
  // otherwise only one of the same length can be the same.
  if (!zero && length == FSize) {
    std::size_t matched = 0;
    bool same = true;
    // Compared a window at a time, so the comparison touches no fresh memory
    // beyond one window.
    constexpr std::size_t Window = std::size_t{1} << 16;
    const std::unique_ptr<char[]> window(new char[Window]);
    for (unsigned part = 0; part < parts && same; ++part) {
      for (std::size_t from = partStart(part); from < partEnd(part) && same;) {
        const std::size_t to = std::min(from + Window, partEnd(part));
        const TPartScan piece = ScanPart(bytes, from, to, window.get());
        same = piece.Length == 0 || std::memcmp(window.get(), FData.get() + matched, piece.Length) == 0;
        matched += piece.Length;
        from = to;
      }
    }
    if (same) return false;
  }

  // Made beside the text held, which stays if there is no room for them.
  // The scan gave the exact length, so a cut near the start takes no room.
  std::shared_ptr<char[]> made(length != 0 ? new char[length] : nullptr);
  const std::size_t blocks = (length + BlockBytes - 1) / BlockBytes;
  std::vector<std::uint64_t> breaks(blocks + 1, 0);
  char* const out = made.get();
  RunInParts(parts, [&](unsigned part) {
    if (offsets[part + 1] > offsets[part]) ScanPart(bytes, partStart(part), partEnd(part), out + offsets[part]);
  });
  RunInParts(parts, [&](unsigned part) {
    const std::size_t first = blocks / parts * part, last = part + 1 == parts ? blocks : blocks / parts * (part + 1);
    for (std::size_t block = first; block < last; ++block) {
      const std::size_t start = block * BlockBytes, end = std::min(start + BlockBytes, length);
      breaks[block + 1] = CountLineFeeds(out + start, out + end);
    }
  });
  for (std::size_t block = 0; block < blocks; ++block) breaks[block + 1] += breaks[block];
  Take(std::move(made), length, false, std::move(breaks));
  return true;
}

std::uint64_t TTextLines::BreaksBefore(std::size_t offset) const {
  offset = std::min(offset, FSize);
  const std::size_t block = offset / BlockBytes;
  const char* const data = FData.get();
  return FBreaksBeforeBlock[block] + CountLineFeeds(data + block * BlockBytes, data + offset);
}

std::size_t TTextLines::LineStartOf(std::size_t offset) const {
  offset = std::min(offset, FSize);
  const char* const data = FData.get();
  const std::size_t blockStart = offset - offset % BlockBytes;
  if (offset == 0) return 0;
  if (const void* hit = memrchr(data + blockStart, '\n', offset - blockStart))
    return static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
  const std::uint64_t before = FBreaksBeforeBlock[blockStart / BlockBytes];
  if (before == 0) return 0;
  // The block that holds break number `before - 1` (from 0), scanned from its end.
  const auto holder = std::upper_bound(FBreaksBeforeBlock.begin(), FBreaksBeforeBlock.end(), before - 1) - 1;
  const std::size_t start = static_cast<std::size_t>(holder - FBreaksBeforeBlock.begin()) * BlockBytes;
  const std::size_t end = std::min(start + BlockBytes, FSize);
  const void* last = memrchr(data + start, '\n', end - start);
  return static_cast<std::size_t>(static_cast<const char*>(last) - data) + 1;
}

std::size_t TTextLines::LineEndOf(std::size_t offset) const {
  if (offset >= FSize) return FSize;
  const char* const data = FData.get();
  const std::size_t blockEnd = std::min(offset - offset % BlockBytes + BlockBytes, FSize);
  if (const void* hit = std::memchr(data + offset, '\n', blockEnd - offset))
    return static_cast<std::size_t>(static_cast<const char*>(hit) - data);
  const std::uint64_t through = FBreaksBeforeBlock[(blockEnd + BlockBytes - 1) / BlockBytes];
  // The first block after this one whose breaks come after `through`.
  const auto next = std::upper_bound(FBreaksBeforeBlock.begin(), FBreaksBeforeBlock.end(), through);
  if (next == FBreaksBeforeBlock.end()) return FSize;
  const std::size_t start = static_cast<std::size_t>(next - FBreaksBeforeBlock.begin() - 1) * BlockBytes;
  const std::size_t end = std::min(start + BlockBytes, FSize);
  const void* hit = std::memchr(data + start, '\n', end - start);
  return static_cast<std::size_t>(static_cast<const char*>(hit) - data);
}
