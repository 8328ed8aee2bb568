#pragma once
// The text pane's lines found the slow way, a byte at a time from the rule
// as the user sees it: CR LF is one break, a lone CR or a lone LF is one,
// LF CR is two. Tests and the shown_text fuzzer hold the line index, the
// rows and what is given out to it.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TPlainLine {
  std::size_t Start = 0;
  std::size_t End = 0;   // the break's first byte, or the text's end
  std::size_t Next = 0;  // past the break: where the next line starts
};

inline std::vector<TPlainLine> PlainLines(std::string_view text) {
  std::vector<TPlainLine> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    const bool crLf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    lines.push_back({start, at, at + (crLf ? 2 : 1)});
    start = lines.back().Next;
    at = start - 1;
  }
  lines.push_back({start, text.size(), text.size()});
  return lines;
}

// The line that holds `offset`: the LF of a CR LF is its line's, and the
// text's end (or past it) the last line's.
inline std::size_t PlainLineOf(const std::vector<TPlainLine>& lines, std::size_t offset) {
  const auto holder = std::find_if(lines.begin(), lines.end(), [&](const TPlainLine& line) { return offset < line.Next; });
  return holder == lines.end() ? lines.size() - 1 : static_cast<std::size_t>(holder - lines.begin());
}

// The text with each break as `lineBreak`.
inline std::string PlainWithBreaks(std::string_view text, std::string_view lineBreak) {
  std::string out;
  for (const TPlainLine& line : PlainLines(text)) {
    out += text.substr(line.Start, line.End - line.Start);
    if (line.Next > line.End) out += lineBreak;
  }
  return out;
}
