#include "find/ShownTextSearch.h"

#include "find/ByteFrequency.h"
#include "find/TPairAnchor.h"
#include "platform/RunInParts.h"
#include "platform/textview/ByteScan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PROJECT2_RUN_AVX2 1
#endif

namespace {

// A search over more than this is split over threads, after this much at
// its start has been looked at alone.
constexpr std::size_t ParallelFromBytes = std::size_t{8} << 20;
// Threads poll whether to go on between steps of this many bytes.
constexpr std::size_t StepBytes = std::size_t{1} << 20;
constexpr unsigned MaxThreads = 8;
// A backward search looks at blocks that grow from this size, so a match
// near the start point is found without scanning far back.
constexpr std::size_t FirstBackwardBlock = std::size_t{4} << 10;

// The cores this process may run on (as taskset or a container's cpuset
// leave it), not all the machine has: more threads than cores only take turns.
unsigned CoresGiven() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

unsigned ThreadsFor(std::size_t bytes) {
  if (bytes < ParallelFromBytes) return 1;
  static const unsigned cores = CoresGiven();
  return std::clamp(cores, 1u, MaxThreads);
}

// The scans below call sink(r, mask) for each block of places r .. r + 31
// (bit i for r + i) where a place passes the pair; a sink returns false to
// stop. Each returns where it stopped: `to` less under a block, or `to`.
#if defined(PROJECT2_RUN_AVX2)
// The masked pair's compares, held in registers for the loop.
struct TMaskedAvx2 {
  __m256i FirstValue, FirstMask, SecondValue, SecondMask;
  std::size_t First, Second;
};

__attribute__((target("avx2"))) inline void MakeMaskedAvx2(const TPairAnchor& anchor, TMaskedAvx2& made) {
  const TPairAnchor::TMasked& m = anchor.Masked();
  made = {_mm256_set1_epi8(static_cast<char>(m.FirstValue)), _mm256_set1_epi8(static_cast<char>(m.FirstMask)),
          _mm256_set1_epi8(static_cast<char>(m.SecondValue)), _mm256_set1_epi8(static_cast<char>(m.SecondMask)),
          anchor.FirstOffset(), anchor.SecondOffset()};
}

// The places r .. r + 31 where both bytes, their mask bits set, are the values.
__attribute__((target("avx2"))) inline std::uint32_t HitsAvx2(const TMaskedAvx2& m, const unsigned char* bytes,
                                                              std::size_t r) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + m.First));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + m.Second));
  const __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, m.FirstMask), m.FirstValue),
                                        _mm256_cmpeq_epi8(_mm256_or_si256(b, m.SecondMask), m.SecondValue));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// The same where neither byte has a mask: two compares fewer in a loop
// that keeps up with memory only just.
struct TExactAvx2 {
  TMaskedAvx2 Masked;
};

__attribute__((target("avx2"))) inline std::uint32_t HitsAvx2(const TExactAvx2& e, const unsigned char* bytes,
                                                              std::size_t r) {
  const TMaskedAvx2& m = e.Masked;
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + m.First));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + m.Second));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, m.FirstValue), _mm256_cmpeq_epi8(b, m.SecondValue))));
}

// Teddy's test: each byte's low and high nibble look up the buckets (pairs)
// that allow it there; a bucket left in both nibbles at both offsets is a
// pair whose bytes are both in place.
struct TBucketsAvx2 {
  __m256i FirstLow, FirstHigh, SecondLow, SecondHigh, Nibble;
  std::size_t First, Second;
};

__attribute__((target("avx2"))) inline void MakeBucketsAvx2(const TPairAnchor& anchor, TBucketsAvx2& made) {
  // The same sixteen entries in both 128-bit lanes, as the shuffle looks up within a lane.
  alignas(32) std::uint8_t tables[4][32] = {};
  for (std::size_t b = 0; b < 256; ++b) {
    for (std::size_t lane : {std::size_t{0}, std::size_t{16}}) {
      tables[0][lane + (b & 15)] |= anchor.FirstBuckets()[b];
      tables[1][lane + (b >> 4)] |= anchor.FirstBuckets()[b];
      tables[2][lane + (b & 15)] |= anchor.SecondBuckets()[b];
      tables[3][lane + (b >> 4)] |= anchor.SecondBuckets()[b];
    }
  }
  made = {_mm256_load_si256(reinterpret_cast<const __m256i*>(tables[0])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[1])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[2])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[3])),
          _mm256_set1_epi8(0x0F),
          anchor.FirstOffset(),
          anchor.SecondOffset()};
}

__attribute__((target("avx2"))) inline std::uint32_t HitsAvx2(const TBucketsAvx2& t, const unsigned char* bytes,
                                                              std::size_t r) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + t.First));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + t.Second));
  const __m256i aBuckets =
      _mm256_and_si256(_mm256_shuffle_epi8(t.FirstLow, _mm256_and_si256(a, t.Nibble)),
                       _mm256_shuffle_epi8(t.FirstHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), t.Nibble)));
  const __m256i bBuckets =
      _mm256_and_si256(_mm256_shuffle_epi8(t.SecondLow, _mm256_and_si256(b, t.Nibble)),
                       _mm256_shuffle_epi8(t.SecondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), t.Nibble)));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(aBuckets, bBuckets), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

// Sixty-four places a step, so the loop's own work hides behind the loads.
template <typename Tests, typename Sink>
__attribute__((target("avx2"))) inline std::size_t ScanAvx2(const Tests& tests, const unsigned char* bytes,
                                                            std::size_t r, std::size_t to, Sink& sink, bool& stopped) {
  for (; r < to && to - r >= 64; r += 64) {
    const std::uint32_t low = HitsAvx2(tests, bytes, r), high = HitsAvx2(tests, bytes, r + 32);
    if ((low | high) == 0) continue;
    if ((low != 0 && !sink(r, low)) || (high != 0 && !sink(r + 32, high))) {
      stopped = true;
      return r;
    }
  }
  for (; r < to && to - r >= 32; r += 32) {
    const std::uint32_t mask = HitsAvx2(tests, bytes, r);
    if (mask != 0 && !sink(r, mask)) {
      stopped = true;
      return r;
    }
  }
  return r;
}

template <typename Sink>
__attribute__((target("avx2"))) std::size_t ScanMaskedAvx2(const unsigned char* bytes, std::size_t r, std::size_t to,
                                                           const TPairAnchor& anchor, Sink& sink, bool& stopped) {
  TExactAvx2 exact;
  MakeMaskedAvx2(anchor, exact.Masked);
  if (anchor.Masked().FirstMask == 0 && anchor.Masked().SecondMask == 0)
    return ScanAvx2(exact, bytes, r, to, sink, stopped);
  return ScanAvx2(exact.Masked, bytes, r, to, sink, stopped);
}

template <typename Sink>
__attribute__((target("avx2"))) std::size_t ScanBucketsAvx2(const unsigned char* bytes, std::size_t r, std::size_t to,
                                                            const TPairAnchor& anchor, Sink& sink, bool& stopped) {
  TBucketsAvx2 tests;
  MakeBucketsAvx2(anchor, tests);
  return ScanAvx2(tests, bytes, r, to, sink, stopped);
}


// Where each pass is a match, a count is a count of bits, with the popcount
// instruction chosen here at run time: the build assumes SSE2 only, and
// there std::popcount is a call into the compiler's library.
__attribute__((target("avx2,popcnt"))) std::uint64_t CountMaskedAvx2(const unsigned char* bytes, std::size_t& r,
                                                                      std::size_t to, const TPairAnchor& anchor) {
  TMaskedAvx2 tests;
  MakeMaskedAvx2(anchor, tests);
  std::uint64_t count = 0;
  for (; r < to && to - r >= 32; r += 32)
    count += static_cast<std::uint64_t>(_mm_popcnt_u32(HitsAvx2(tests, bytes, r)));
  return count;
}

bool HasPopcount() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}
#endif

#if defined(__SSE2__)
template <typename Sink>
std::size_t ScanSse2(const unsigned char* bytes, std::size_t r, std::size_t to, const TPairAnchor& anchor, Sink& sink,
                     bool& stopped) {
  const std::size_t first = anchor.FirstOffset(), second = anchor.SecondOffset();
  const auto load = [bytes](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  if (anchor.IsMasked()) {
    const TPairAnchor::TMasked& m = anchor.Masked();
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(m.FirstValue));
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(m.FirstMask));
    const __m128i secondValue = _mm_set1_epi8(static_cast<char>(m.SecondValue));
    const __m128i secondMask = _mm_set1_epi8(static_cast<char>(m.SecondMask));
    for (; r < to && to - r >= 16; r += 16) {
      const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(load(r + first), firstMask), firstValue),
                                         _mm_cmpeq_epi8(_mm_or_si128(load(r + second), secondMask), secondValue));
      const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
      if (mask != 0 && !sink(r, mask)) {
        stopped = true;
        return r;
      }
    }
    return r;
  }
  // Without a byte shuffle (SSE2 has none), each pair is compared on its own.
  __m128i firsts[TPairAnchor::MaxPairs], seconds[TPairAnchor::MaxPairs];
  const std::size_t pairs = anchor.Pairs().size();
  for (std::size_t i = 0; i < pairs; ++i) {
    firsts[i] = _mm_set1_epi8(static_cast<char>(anchor.Pairs()[i].First));
    seconds[i] = _mm_set1_epi8(static_cast<char>(anchor.Pairs()[i].Second));
  }
  for (; r < to && to - r >= 16; r += 16) {
    const __m128i a = load(r + first), b = load(r + second);
    __m128i hits = _mm_setzero_si128();
    for (std::size_t i = 0; i < pairs; ++i)
      hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(a, firsts[i]), _mm_cmpeq_epi8(b, seconds[i])));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0 && !sink(r, mask)) {
      stopped = true;
      return r;
    }
  }
  return r;
}
#endif

// Places r in [from, to) where the anchor's pair passes, r + reach <= size,
// a block at a time to the sink, then one at a time.
template <typename Sink>
bool ScanPairs(const unsigned char* bytes, std::size_t size, std::size_t from, std::size_t to, const TPairAnchor& anchor,
               Sink&& sink) {
  const std::size_t reach = anchor.SecondOffset() + 1;
  if (size < reach) return true;
  to = std::min(to, size - reach + 1);
  std::size_t r = from;
  bool stopped = false;
#if defined(PROJECT2_RUN_AVX2)
  if (ProcessorHasAvx2()) {
    r = anchor.IsMasked() ? ScanMaskedAvx2(bytes, r, to, anchor, sink, stopped)
                          : ScanBucketsAvx2(bytes, r, to, anchor, sink, stopped);
    if (stopped) return false;
  }
#endif
#if defined(__SSE2__)
  r = ScanSse2(bytes, r, to, anchor, sink, stopped);
  if (stopped) return false;
#endif
  const std::size_t first = anchor.FirstOffset(), second = anchor.SecondOffset();
  for (; r < to; ++r)
    if ((anchor.FirstBuckets()[bytes[r + first]] & anchor.SecondBuckets()[bytes[r + second]]) != 0 && !sink(r, 1u))
      return false;
  return true;
}

// The passes in [from, to) where each is a match (PassIsMatch).
std::uint64_t CountPasses(const unsigned char* bytes, std::size_t size, std::size_t from, std::size_t to,
                          const TPairAnchor& anchor) {
  std::uint64_t count = 0;
  std::size_t r = from;
#if defined(PROJECT2_RUN_AVX2)
  const std::size_t reach = anchor.SecondOffset() + 1;
  if (anchor.IsMasked() && ProcessorHasAvx2() && HasPopcount() && size >= reach)
    count += CountMaskedAvx2(bytes, r, std::min(to, size - reach + 1), anchor);
#endif
  ScanPairs(bytes, size, r, to, anchor, [&count](std::size_t, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) ++count;
    return true;
  });
  return count;
}

// Calls visit(match) for each match starting in [from, to), in order, on
// this thread; returns false when visit stopped it.
template <typename Visit>
bool ForEachMatch(const char* data, std::size_t size, const TShownTextNeedle& needle, const TPairAnchor& anchor,
                  std::size_t from, std::size_t to, Visit&& visit) {
  to = std::min(to, size);
  if (needle.Empty() || from >= to || size - from < needle.MinBytes()) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  // The anchor's character starts this many bytes after the match's.
  const std::size_t runFrom = from + anchor.MinBytesBefore();
  const std::size_t runTo = size - to <= anchor.MaxBytesBefore() ? size : to + anchor.MaxBytesBefore();
  const std::size_t before = anchor.Character();
  bool stopped = false;
  const auto place = [&](std::size_t r) {
    // A place inside another character is no start of the anchor's; this
    // also keeps each match to the one place its anchor character starts at.
    if (!IsShownCharacterStart(data, size, r)) return true;
    std::size_t s = r;
    for (std::size_t i = 0; i < before; ++i) {
      if (s == 0) return true;
      s = PreviousShownCharacterStart(data, size, s);
    }
    if (s < from) return true;
    if (s >= to) return false;  // later places only start later matches
    const std::size_t end = needle.MatchEnd(data, size, s);
    if (end == TShownTextNeedle::NoMatch) return true;
    if (!visit(TTextMatch{s, end})) {
      stopped = true;
      return false;
    }
    return true;
  };
  if (runFrom >= runTo) return true;
  ScanPairs(bytes, size, runFrom, runTo, anchor, [&](std::size_t base, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1)
      if (!place(base + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
    return true;
  });
  return !stopped;
}

std::optional<TTextMatch> FirstIn(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                  const TPairAnchor& anchor, std::size_t from, std::size_t to) {
  std::optional<TTextMatch> found;
  ForEachMatch(data, size, needle, anchor, from, to, [&](const TTextMatch& m) {
    found = m;
    return false;
  });
  return found;
}

// Backwards in growing blocks; each block is scanned forwards for its last match.
std::optional<TTextMatch> LastIn(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                 const TPairAnchor& anchor, std::size_t from, std::size_t to) {
  std::size_t block = FirstBackwardBlock;
  for (std::size_t high = to; high > from;) {
    const std::size_t low = high - from > block ? high - block : from;
    std::optional<TTextMatch> last;
    ForEachMatch(data, size, needle, anchor, low, high, [&](const TTextMatch& m) {
      last = m;
      return true;
    });
    if (last) return last;
    high = low;
    block = std::min(block * 2, StepBytes);
  }
  return std::nullopt;
}

// The anchor for a search over [from, to), from the bytes found there; a
// caller's range may reach past the text (a view asks for its whole height).
TPairAnchor AnchorFor(const char* data, std::size_t size, const TShownTextNeedle& needle, std::size_t from,
                      std::size_t to) {
  to = std::min(to, size);
  return TPairAnchor(needle, SampleByteFrequency(reinterpret_cast<const unsigned char*>(data), std::min(from, to), to));
}

}  // namespace

std::optional<TTextMatch> FindFirstMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                         std::size_t from, std::size_t to, const std::function<bool()>& stop) {
  to = std::min(to, size);
  if (from >= to || needle.Empty()) return std::nullopt;
  const TPairAnchor anchor = AnchorFor(data, size, needle, from, to);
  if (to - from <= ParallelFromBytes) return FirstIn(data, size, needle, anchor, from, to);
  if (auto near = FirstIn(data, size, needle, anchor, from, from + ParallelFromBytes)) return near;
  const std::size_t start = from + ParallelFromBytes;
  const unsigned parts = ThreadsFor(to - start);
  const std::size_t partBytes = (to - start + parts - 1) / parts;
  std::vector<std::optional<TTextMatch>> found(parts);
  // The first part that found one; parts after it stop.
  std::atomic<unsigned> firstFound{parts};
  std::atomic<bool> stopped{false};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = start + partBytes * part, partTo = std::min(to, partFrom + partBytes);
    for (std::size_t at = partFrom; at < partTo && firstFound.load() > part; at += StepBytes) {
      if (stopped.load() || (stop && stop())) {
        stopped = true;
        return;
      }
      found[part] = FirstIn(data, size, needle, anchor, at, std::min(partTo, at + StepBytes));
      if (found[part]) {
        unsigned seen = firstFound.load();
        while (part < seen && !firstFound.compare_exchange_weak(seen, part)) {
        }
        return;
      }
    }
  });
  const unsigned first = firstFound.load();
  return first < parts && !stopped.load() ? found[first] : std::nullopt;
}

std::optional<TTextMatch> FindLastMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                        std::size_t from, std::size_t to, const std::function<bool()>& stop) {
  to = std::min(to, size);
  if (from >= to || needle.Empty()) return std::nullopt;
  const TPairAnchor anchor = AnchorFor(data, size, needle, from, to);
  if (to - from <= ParallelFromBytes) return LastIn(data, size, needle, anchor, from, to);
  if (auto near = LastIn(data, size, needle, anchor, to - ParallelFromBytes, to)) return near;
  const std::size_t end = to - ParallelFromBytes;
  const unsigned parts = ThreadsFor(end - from);
  const std::size_t partBytes = (end - from + parts - 1) / parts;
  std::vector<std::optional<TTextMatch>> found(parts);
  // The last part that found one (+1, 0 for none); parts before it stop.
  std::atomic<unsigned> lastFound{0};
  std::atomic<bool> stopped{false};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = from + partBytes * part, partTo = std::min(end, partFrom + partBytes);
    for (std::size_t high = partTo; high > partFrom && lastFound.load() <= part;) {
      if (stopped.load() || (stop && stop())) {
        stopped = true;
        return;
      }
      const std::size_t low = high - partFrom > StepBytes ? high - StepBytes : partFrom;
      found[part] = LastIn(data, size, needle, anchor, low, high);
      if (found[part]) {
        unsigned seen = lastFound.load();
        while (part + 1 > seen && !lastFound.compare_exchange_weak(seen, part + 1)) {
        }
        return;
      }
      high = low;
    }
  });
  const unsigned last = lastFound.load();
  return last > 0 && !stopped.load() ? found[last - 1] : std::nullopt;
}

TMatchCount CountMatches(const char* data, std::size_t size, const TShownTextNeedle& needle, std::size_t split,
                         const std::function<bool()>& stop) {
  if (needle.Empty()) return {};
  const TPairAnchor anchor = AnchorFor(data, size, needle, 0, size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const unsigned parts = ThreadsFor(size);
  const std::size_t partBytes = (size + parts - 1) / std::max(parts, 1u);
  std::vector<TMatchCount> counts(parts);
  std::atomic<bool> stopped{false};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = std::min(size, partBytes * part), partTo = std::min(size, partFrom + partBytes);
    // Counted here and stored once: the parts' counts share a cache line.
    TMatchCount count;
    for (std::size_t at = partFrom; at < partTo; at += StepBytes) {
      if (stopped.load() || (stop && stop())) {
        stopped = true;
        return;
      }
      const std::size_t stepTo = std::min(partTo, at + StepBytes);
      if (anchor.PassIsMatch()) {
        const std::size_t middle = std::clamp(split, at, stepTo);
        const std::uint64_t before = CountPasses(bytes, size, at, middle, anchor);
        count.Before += before;
        count.Total += before + CountPasses(bytes, size, middle, stepTo, anchor);
        continue;
      }
      ForEachMatch(data, size, needle, anchor, at, stepTo, [&](const TTextMatch& m) {
        ++count.Total;
        if (m.Start < split) ++count.Before;
        return true;
      });
    }
    counts[part] = count;
  });
  TMatchCount all;
  for (const TMatchCount& count : counts) {
    all.Total += count.Total;
    all.Before += count.Before;
  }
  all.Complete = !stopped.load();
  return all;
}

std::vector<TTextMatch> MatchesOverlapping(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                           std::size_t from, std::size_t to, std::size_t limit) {
  std::vector<TTextMatch> matches;
  if (needle.Empty()) return matches;
  const std::size_t reach = needle.MaxBytes() - 1;
  const std::size_t first = from > reach ? from - reach : 0;
  ForEachMatch(data, size, needle, AnchorFor(data, size, needle, first, to), first, to, [&](const TTextMatch& m) {
    if (m.End > from) matches.push_back(m);
    return matches.size() < limit;
  });
  return matches;
}
