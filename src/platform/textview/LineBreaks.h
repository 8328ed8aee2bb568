#pragma once
// Where the text view's lines break: the one rule the line index, the rows,
// the caret, the word edges, the shown characters, the held text given out
// and find all go by. The text is held as it came, so a break is CR LF (two
// bytes, one break), a lone CR or a lone LF (one byte each); LF CR is two
// breaks, an LF and then a CR. The LF of a CR LF is inside its break: no
// line starts or ends there and no caret rests there. Plain C++.

#include <cstddef>
#include <string_view>

// The bytes a break may take, each shown as U+000A.
constexpr std::string_view LineBreakForms[] = {"\r\n", "\r", "\n"};

// Bytes of the break that starts at `offset` of the text [0, size): 2 for
// CR LF, 1 for a lone CR or LF, 0 for any other byte, the LF inside a CR LF
// and the text's end.
inline std::size_t LineBreakLengthAt(const char* data, std::size_t size, std::size_t offset) {
  if (offset >= size) return 0;
  if (data[offset] == '\r') return offset + 1 < size && data[offset + 1] == '\n' ? 2 : 1;
  if (data[offset] == '\n') return offset > 0 && data[offset - 1] == '\r' ? 0 : 1;
  return 0;
}

// Whether `offset` is the LF of a CR LF.
inline bool InsideLineBreak(const char* data, std::size_t size, std::size_t offset) {
  return offset > 0 && offset < size && data[offset] == '\n' && data[offset - 1] == '\r';
}

// Whether the byte at `offset` is the last of a break: an LF, or a CR that
// no LF follows within the text.
inline bool EndsLineBreak(const char* data, std::size_t size, std::size_t offset) {
  return data[offset] == '\n' || (data[offset] == '\r' && (offset + 1 >= size || data[offset + 1] != '\n'));
}
