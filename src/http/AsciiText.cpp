/*
 * Plain byte scans that allocate nothing: the comparison folds letters pair by pair, and trimming
 * only narrows the view.
 */
#include "http/AsciiText.h"

bool HoldsHeaderLineBreak(std::string_view text) {
  // The explicit length 3 keeps the NUL in the searched set.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool SameAsciiLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimControlsAndBlanks(std::string_view text) {
  while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControlOrBlank(text.back())) text.remove_suffix(1);
  return text;
}
