#pragma once
// Searches over a text view's bytes for what it shows (TShownTextNeedle). A
// match is every character start where the needle matches, so matches of a
// needle like "aa" may overlap; moving to the next match goes to the next
// such start, and the count counts them all, which keeps "n of N" exact
// whatever the caret's place was.
//
// The scans run at memory speed: the needle's rarest byte pair (TPairAnchor)
// checked 32 bytes at a time (16 without AVX2), and characters decoded only
// where the pair is. A range larger than a few
// megabytes is split over several threads, joined before the call returns;
// the part nearest the start of the search is looked at alone first, since a
// match is often near. Plain C++ over bytes; knows nothing of the view.

#include "find/TShownTextNeedle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The first match whose start is in [from, to). `stop`, where given, is
// polled between steps of about a megabyte; once it says so the search gives
// up and finds nothing.
std::optional<TTextMatch> FindFirstMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                         std::size_t from, std::size_t to, const std::function<bool()>& stop = {});
// The last match whose start is in [from, to); `stop` as above.
std::optional<TTextMatch> FindLastMatch(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                        std::size_t from, std::size_t to, const std::function<bool()>& stop = {});

// Matches over the whole text, and how many of them start before `split`.
struct TMatchCount {
  std::uint64_t Total = 0;
  std::uint64_t Before = 0;
  bool Complete = true;  // false when `stop` said to give up
};
// `stop` is polled between steps of about a megabyte, from several threads
// at once where the text is large.
TMatchCount CountMatches(const char* data, std::size_t size, const TShownTextNeedle& needle, std::size_t split,
                         const std::function<bool()>& stop);

// The matches that overlap [from, to), at most `limit` of them, for drawing.
std::vector<TTextMatch> MatchesOverlapping(const char* data, std::size_t size, const TShownTextNeedle& needle,
                                           std::size_t from, std::size_t to, std::size_t limit);
