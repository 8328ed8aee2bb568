#pragma once
// The text form of a post's record, for the window to show and save: one
// block per step, in the manner of curl -v ("> " what went out, "< " what
// came, "* " what the client did, with the time since the post began). The
// Authorization value is masked ("Basic ••••••••"): it carries the URL's
// password; the record itself keeps it for a command that sends the request
// again.
//
// What came from outside is shown as bytes that cannot act: control bytes
// (below 32, and 127) as their visible pictures (U+2400 to U+2421), never
// raw; every other byte as it came, so a byte that is not UTF-8 shows as the
// text pane shows such a byte (as its Windows-1252 character). The text is
// plain: nothing of it is read as markup.

#include <cstdint>
#include <string>
#include <string_view>

#include "http/record/TExchangeRecord.h"

// The whole text, UTF-8 where it is ours, lines ending in LF.
std::string ExchangeRecordText(const TExchangeRecord& record);

// How line breaks of a byte run are shown.
enum class TBreaks {
  Visible,  // a head line: every control byte as its picture
  Kept,     // a body: LF (and CR LF) ends a line; every other control byte as its picture
};
// `bytes` with every control byte as its picture (see above).
std::string VisibleBytes(std::string_view bytes, TBreaks breaks);

// Sizes and counts as the record writes them: "0 B", "1,023 B", "12.0 MiB",
// "1.0 GiB"; and a count with its thousands grouped, "41,200".
std::string SizeText(std::uint64_t bytes);
std::string GroupedCount(std::uint64_t count);
