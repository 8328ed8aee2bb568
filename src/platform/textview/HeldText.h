#pragma once
// How the text view's held text is given out. The view holds each line
// break as it came, CR LF, CR or LF (TTextLines, LineBreaks.h); whoever
// takes the text gets each break as the break it wants: the pane's text and the file it is saved to have CR LF,
// the break the pane was designed with; a copy to the clipboard or the
// primary selection has LF, as every X11 text view gives, since CR LF brings
// ^M into terminals and editors. Plain C++; knows nothing of Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::string_view PaneLineBreak = "\r\n";
constexpr std::string_view CopyLineBreak = "\n";

class TTextLines;

// Gives out bytes [0, size) of held text a piece at a time: the bytes up to
// the next break, then `lineBreak` in its place, and so on.
class THeldTextReader {
public:
  THeldTextReader(const char* data, std::size_t size, std::string_view lineBreak)
      : FData(data), FSize(size), FLineBreak(lineBreak) {}

  // At most `room` bytes of what follows, or all of the next piece: held
  // bytes without a break, or the break. A break is never cut: with less
  // room than it takes, the piece is empty. Empty at the end, too.
  std::string_view Next(std::size_t room = static_cast<std::size_t>(-1));
  bool AtEnd() const { return FAt >= FSize; }

private:
  const char* FData;
  std::size_t FSize;
  std::string_view FLineBreak;
  std::size_t FAt = 0;
};

// The whole held text with each break as `lineBreak`.
std::string HeldTextWithBreaks(const char* data, std::size_t size, std::string_view lineBreak);
// Bytes the whole text held by `lines` takes with each break as `lineBreak`.
std::uint64_t HeldTextLength(const TTextLines& lines, std::string_view lineBreak);
