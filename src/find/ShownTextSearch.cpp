#include "find/ShownTextSearch.h"

#include "platform/RunInParts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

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

unsigned ThreadsFor(std::size_t bytes) {
  if (bytes < ParallelFromBytes) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
}

#if defined(PROJECT2_RUN_AVX2)
// The probes thirty-two bytes at a time, where the processor has AVX2 (the
// build assumes SSE2 only): twice the bytes per step of the loop below.
// Returns where it stopped: `to` less under 32, or at a visit that said stop.
template <typename Visit>
__attribute__((target("avx2"))) std::size_t ScanRunAvx2(const unsigned char* bytes, std::size_t r, std::size_t to,
                                                        const TShownTextNeedle::TAnchorRun& run, Visit& visit,
                                                        bool& stopped) {
  const std::size_t* probe = run.Probe;
  const __m256i want0 = _mm256_set1_epi8(static_cast<char>(run.Bytes[probe[0]]));
  const __m256i want1 = _mm256_set1_epi8(static_cast<char>(run.Bytes[probe[1]]));
  const __m256i want2 = _mm256_set1_epi8(static_cast<char>(run.Bytes[probe[2]]));
  const __m256i case0 = _mm256_set1_epi8(static_cast<char>(run.CaseBits[probe[0]]));
  const __m256i case1 = _mm256_set1_epi8(static_cast<char>(run.CaseBits[probe[1]]));
  const __m256i case2 = _mm256_set1_epi8(static_cast<char>(run.CaseBits[probe[2]]));
  for (; r < to && to - r >= 32; r += 32) {
    const __m256i hit0 = _mm256_cmpeq_epi8(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + probe[0])), case0), want0);
    const __m256i hit1 = _mm256_cmpeq_epi8(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + probe[1])), case1), want1);
    const __m256i hit2 = _mm256_cmpeq_epi8(
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + r + probe[2])), case2), want2);
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(hit0, hit1), hit2)));
    while (mask != 0) {
      if (!visit(r + static_cast<std::size_t>(std::countr_zero(mask)))) {
        stopped = true;
        return r;
      }
      mask &= mask - 1;
    }
  }
  return r;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Calls visit(r) for each r in [from, to) where the run's three probes match;
// r + run length <= size for every r given. Stops when visit returns false.
template <typename Visit>
bool ScanRunCandidates(const unsigned char* bytes, std::size_t size, std::size_t from, std::size_t to,
                       const TShownTextNeedle::TAnchorRun& run, Visit&& visit) {
  if (size < run.Length) return true;
  to = std::min(to, size - run.Length + 1);
  std::size_t r = from;
  const std::size_t* probe = run.Probe;
#if defined(PROJECT2_RUN_AVX2)
  if (HasAvx2()) {
    bool stopped = false;
    r = ScanRunAvx2(bytes, r, to, run, visit, stopped);
    if (stopped) return false;
  }
#endif
#if defined(__SSE2__)
  const __m128i want0 = _mm_set1_epi8(static_cast<char>(run.Bytes[probe[0]]));
  const __m128i want1 = _mm_set1_epi8(static_cast<char>(run.Bytes[probe[1]]));
  const __m128i want2 = _mm_set1_epi8(static_cast<char>(run.Bytes[probe[2]]));
  const __m128i case0 = _mm_set1_epi8(static_cast<char>(run.CaseBits[probe[0]]));
  const __m128i case1 = _mm_set1_epi8(static_cast<char>(run.CaseBits[probe[1]]));
  const __m128i case2 = _mm_set1_epi8(static_cast<char>(run.CaseBits[probe[2]]));
  const auto load = [bytes](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  // The last load reads r + 15 + probe[2] = r + 15 + length - 1 < size.
  for (; r < to && to - r >= 16; r += 16) {
    const __m128i hit0 = _mm_cmpeq_epi8(_mm_or_si128(load(r + probe[0]), case0), want0);
    const __m128i hit1 = _mm_cmpeq_epi8(_mm_or_si128(load(r + probe[1]), case1), want1);
    const __m128i hit2 = _mm_cmpeq_epi8(_mm_or_si128(load(r + probe[2]), case2), want2);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(hit0, hit1), hit2)));
    while (mask != 0) {
      if (!visit(r + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
      mask &= mask - 1;
    }
  }
#endif
  for (; r < to; ++r) {
    bool hit = true;
    for (int p = 0; p < 3 && hit; ++p) hit = (bytes[r + probe[p]] | run.CaseBits[probe[p]]) == run.Bytes[probe[p]];
    if (hit && !visit(r)) return false;
  }
  return true;
}

// Calls visit(s) for each s in [from, to) whose byte is one of `wanted`.
template <typename Visit>
bool ScanByteSet(const unsigned char* bytes, std::size_t from, std::size_t to, const std::vector<unsigned char>& wanted,
                 Visit&& visit) {
  bool table[256] = {};
  for (unsigned char b : wanted) table[b] = true;
  std::size_t s = from;
#if defined(__SSE2__)
  constexpr std::size_t MaxVectorBytes = 8;
  if (wanted.size() <= MaxVectorBytes) {
    __m128i each[MaxVectorBytes];
    for (std::size_t i = 0; i < wanted.size(); ++i) each[i] = _mm_set1_epi8(static_cast<char>(wanted[i]));
    for (; s < to && to - s >= 16; s += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s));
      __m128i hits = _mm_setzero_si128();
      for (std::size_t i = 0; i < wanted.size(); ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, each[i]));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      while (mask != 0) {
        if (!visit(s + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
        mask &= mask - 1;
      }
    }
  }
#endif
  for (; s < to; ++s)
    if (table[bytes[s]] && !visit(s)) return false;
  return true;
}

// Calls visit(match) for each match starting in [from, to), in order, on
// this thread; returns false when visit stopped it.
template <typename Visit>
bool ForEachMatch(const char* data, std::size_t size, const TShownTextNeedle& needle, std::size_t from,
                  std::size_t to, Visit&& visit) {
  to = std::min(to, size);
  if (needle.Empty() || from >= to || size - from < needle.MinBytes()) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const TShownTextNeedle::TAnchorRun& run = needle.Anchor();
  if (run.Length == 0) {
    return ScanByteSet(bytes, from, std::min(to, size - needle.MinBytes() + 1), needle.FirstBytes(),
                       [&](std::size_t s) {
                         if (!IsShownCharacterStart(data, size, s)) return true;
                         const std::size_t end = needle.MatchEnd(data, size, s);
                         return end == TShownTextNeedle::NoMatch || visit(TTextMatch{s, end});
                       });
  }
  // The run starts at least one byte per character before it after the
  // match's start, at most four.
  const std::size_t before = run.FirstCharacter;
  const std::size_t runTo = to > size - before * TShownTextNeedle::MaxBytesPerCharacter
                                ? size
                                : to + before * TShownTextNeedle::MaxBytesPerCharacter;
  bool stopped = false;
  ScanRunCandidates(bytes, size, from + before, runTo, run, [&](std::size_t r) {
    for (std::size_t i = 0; i < run.Length; ++i)
      if ((bytes[r + i] | run.CaseBits[i]) != run.Bytes[i]) return true;
    // An ASCII byte always starts a character; so does each one found back from it.
    std::size_t s = r;
    for (std::size_t i = 0; i < before; ++i) {
      if (s == 0) return true;
      s = PreviousShownCharacterStart(data, size, s);
    }
    if (s < from) return true;
    if (s >= to) return false;  // later runs only start later matches
    const std::size_t end = needle.MatchEnd(data, size, s);
    if (end == TShownTextNeedle::NoMatch) return true;
    if (!visit(TTextMatch{s, end})) {
      stopped = true;
      return false;
    }
    return true;
  });
  return !stopped;
}

std::optional<TTextMatch> FirstIn(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                  std::size_t from, std::size_t to) {
  std::optional<TTextMatch> found;
  ForEachMatch(data, size, needle, from, to, [&](const TTextMatch& m) {
    found = m;
    return false;
  });
  return found;
}

// Backwards in growing blocks; each block is scanned forwards for its last match.
std::optional<TTextMatch> LastIn(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                 std::size_t from, std::size_t to) {
  std::size_t block = FirstBackwardBlock;
  for (std::size_t high = to; high > from;) {
    const std::size_t low = high - from > block ? high - block : from;
    std::optional<TTextMatch> last;
    ForEachMatch(data, size, needle, low, high, [&](const TTextMatch& m) {
      last = m;
      return true;
    });
    if (last) return last;
    high = low;
    block = std::min(block * 2, StepBytes);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TTextMatch> FindFirstMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                         std::size_t from, std::size_t to) {
  to = std::min(to, size);
  if (from >= to) return std::nullopt;
  if (to - from <= ParallelFromBytes) return FirstIn(data, size, needle, from, to);
  if (auto near = FirstIn(data, size, needle, from, from + ParallelFromBytes)) return near;
  const std::size_t start = from + ParallelFromBytes;
  const unsigned parts = ThreadsFor(to - start);
  const std::size_t partBytes = (to - start + parts - 1) / parts;
  std::vector<std::optional<TTextMatch>> found(parts);
  // The first part that found one; parts after it stop.
  std::atomic<unsigned> firstFound{parts};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = start + partBytes * part, partTo = std::min(to, partFrom + partBytes);
    for (std::size_t at = partFrom; at < partTo && firstFound.load() > part; at += StepBytes) {
      found[part] = FirstIn(data, size, needle, at, std::min(partTo, at + StepBytes));
      if (found[part]) {
        unsigned seen = firstFound.load();
        while (part < seen && !firstFound.compare_exchange_weak(seen, part)) {
        }
        return;
      }
    }
  });
  const unsigned first = firstFound.load();
  return first < parts ? found[first] : std::nullopt;
}

std::optional<TTextMatch> FindLastMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                        std::size_t from, std::size_t to) {
  to = std::min(to, size);
  if (from >= to) return std::nullopt;
  if (to - from <= ParallelFromBytes) return LastIn(data, size, needle, from, to);
  if (auto near = LastIn(data, size, needle, to - ParallelFromBytes, to)) return near;
  const std::size_t end = to - ParallelFromBytes;
  const unsigned parts = ThreadsFor(end - from);
  const std::size_t partBytes = (end - from + parts - 1) / parts;
  std::vector<std::optional<TTextMatch>> found(parts);
  // The last part that found one (+1, 0 for none); parts before it stop.
  std::atomic<unsigned> lastFound{0};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = from + partBytes * part, partTo = std::min(end, partFrom + partBytes);
    for (std::size_t high = partTo; high > partFrom && lastFound.load() <= part;) {
      const std::size_t low = high - partFrom > StepBytes ? high - StepBytes : partFrom;
      found[part] = LastIn(data, size, needle, low, high);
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
  return last > 0 ? found[last - 1] : std::nullopt;
}

TMatchCount CountMatches(const char* data, std::size_t size, const TShownTextNeedle& needle, std::size_t split,
                         const std::function<bool()>& stop) {
  const unsigned parts = ThreadsFor(size);
  const std::size_t partBytes = (size + parts - 1) / std::max(parts, 1u);
  std::vector<TMatchCount> counts(parts);
  std::atomic<bool> stopped{false};
  RunInParts(parts, [&](unsigned part) {
    const std::size_t partFrom = std::min(size, partBytes * part), partTo = std::min(size, partFrom + partBytes);
    TMatchCount& count = counts[part];
    for (std::size_t at = partFrom; at < partTo; at += StepBytes) {
      if (stopped.load() || (stop && stop())) {
        stopped = true;
        return;
      }
      ForEachMatch(data, size, needle, at, std::min(partTo, at + StepBytes), [&](const TTextMatch& m) {
        ++count.Total;
        if (m.Start < split) ++count.Before;
        return true;
      });
    }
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
  ForEachMatch(data, size, needle, first, to, [&](const TTextMatch& m) {
    if (m.End > from) matches.push_back(m);
    return matches.size() < limit;
  });
  return matches;
}
