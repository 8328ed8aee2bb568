#include "platform/TextLines.h"

#include "platform/ByteScan.h"

#include <algorithm>
#include <cstring>

namespace {

// The copy is indexed behind itself in steps of this size, while the bytes
// just written are still in the processor's cache.
constexpr std::size_t IndexStepBytes = 64 * TextLines::BlockBytes;
// A cut that leaves less than this share of the room taken gives the rest back.
constexpr std::size_t ShrinkBelowDivisor = 2;

// Walks `bytes` as the uniform, cut text: `run` gets each stretch copied
// as it is, `lineBreak` each CR that becomes LF. Stops at the first zero
// byte and returns whether there was one.
template <typename Run, typename LineBreak>
bool WalkUniform(const char* bytes, std::size_t count, Run&& run, LineBreak&& lineBreak) {
  const char* from = bytes;
  const char* const end = bytes + count;
  while (from != end) {
    const char* special = FindCrOrZero(from, end);
    if (special != from && !run(from, static_cast<std::size_t>(special - from))) return false;
    if (special == end) break;
    if (*special == '\0') return true;
    // CR LF and lone CR alike become one LF.
    from = special + 1;
    if (from != end && *from == '\n') ++from;
    if (!lineBreak()) return false;
  }
  return false;
}

}  // namespace

bool TextLines::Assign(const char* bytes, std::size_t count) {
  // Compared without a copy: the text held stays until it is known to change.
  std::size_t matched = 0;
  bool same = true;
  const bool zero = WalkUniform(
      bytes, count,
      [&](const char* run, std::size_t length) {
        same = length <= FSize - matched && std::memcmp(FData.get() + matched, run, length) == 0;
        matched += length;
        return same;
      },
      [&] {
        same = matched < FSize && FData[matched] == '\n';
        ++matched;
        return same;
      });
  // A text with a zero byte differs from every text held, which has none.
  if (same && !zero && matched == FSize) return false;

  Clear();
  ++FGeneration;
  if (count == 0) return true;
  // Uniform breaks never lengthen a text; pages of the room never written are
  // never touched, so a cut near the start costs no memory.
  FData.reset(new char[count]);
  FCapacity = count;
  char* const out = FData.get();
  std::size_t written = 0, indexed = 0;
  const auto indexBehind = [&] {
    const std::size_t whole = written - written % BlockBytes;
    if (whole - indexed >= IndexStepBytes) {
      IndexBlocks(indexed, whole);
      indexed = whole;
    }
  };
  WalkUniform(
      bytes, count,
      [&](const char* run, std::size_t length) {
        while (length != 0) {
          const std::size_t step = std::min(length, IndexStepBytes);
          std::memcpy(out + written, run, step);
          written += step;
          run += step;
          length -= step;
          indexBehind();
        }
        return true;
      },
      [&] {
        out[written++] = '\n';
        indexBehind();
        return true;
      });
  FSize = written;
  IndexBlocks(indexed, FSize);
  if (FSize < FCapacity / ShrinkBelowDivisor) {
    std::unique_ptr<char[]> fitted(FSize != 0 ? new char[FSize] : nullptr);
    if (FSize != 0) std::memcpy(fitted.get(), FData.get(), FSize);
    FData = std::move(fitted);
    FCapacity = FSize;
  }
  return true;
}

void TextLines::Clear() {
  FData.reset();
  FSize = 0;
  FCapacity = 0;
  FBreaksBeforeBlock.assign(1, 0);
  FBreaksBeforeBlock.shrink_to_fit();
}

void TextLines::IndexBlocks(std::size_t from, std::size_t to) {
  const char* const data = FData.get();
  // Called with whole blocks behind the copy, and once with the rest at its end.
  FBreaksBeforeBlock.reserve(FCapacity / BlockBytes + 2);
  for (std::size_t start = from; start < to; start += BlockBytes) {
    const std::size_t end = std::min(start + BlockBytes, to);
    FBreaksBeforeBlock.push_back(FBreaksBeforeBlock.back() + CountLineFeeds(data + start, data + end));
  }
}

std::uint64_t TextLines::BreaksBefore(std::size_t offset) const {
  offset = std::min(offset, FSize);
  const std::size_t block = offset / BlockBytes;
  const char* const data = FData.get();
  return FBreaksBeforeBlock[block] + CountLineFeeds(data + block * BlockBytes, data + offset);
}

std::size_t TextLines::LineStartOf(std::size_t offset) const {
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

std::size_t TextLines::LineEndOf(std::size_t offset) const {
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

std::size_t TextLines::LineStart(std::uint64_t line) const {
  if (line == 0) return 0;
  const std::uint64_t breakNumber = line - 1;
  if (breakNumber >= FBreaksBeforeBlock.back()) return FSize;
  const auto holder = std::upper_bound(FBreaksBeforeBlock.begin(), FBreaksBeforeBlock.end(), breakNumber) - 1;
  std::uint64_t skip = breakNumber - *holder;
  const char* const data = FData.get();
  std::size_t at = static_cast<std::size_t>(holder - FBreaksBeforeBlock.begin()) * BlockBytes;
  for (;; ++at)
    if (data[at] == '\n' && skip-- == 0) return at + 1;
}
