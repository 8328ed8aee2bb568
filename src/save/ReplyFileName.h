#pragma once
// The name the save dialog offers, as a browser names a download: the last
// segment of the URL's path ("/files/report.pdf" gives "report.pdf"), with
// its percent escapes decoded and its bytes read as the text pane reads
// them. The URL is outside input, so the name is made safe before anyone
// sees it: no slash or backslash (it stays in the folder the user picked),
// no control or invisible formatting characters (a right-to-left override
// could show "fdp.exe" as "exe.pdf"), no leading dot (no hidden file, no
// ".."), no more bytes than a folder entry holds. A URL without such a
// segment gives "reply" and the kind's ending.

#include <QString>

#include <span>
#include <string>
#include <string_view>

inline constexpr char FallbackFileStem[] = "reply";
// The longest name a folder entry may have (NAME_MAX on Linux), in UTF-8 bytes.
inline constexpr std::size_t MaxFileNameBytes = 255;
// A longer tail after the last dot is part of the name, not an ending.
inline constexpr int MaxEndingCharacters = 16;
// What a character the name may not hold becomes.
inline constexpr char16_t UnsafeCharacterStandIn = u'_';

// What the saved bytes are, as far as their name goes.
struct TSavedKind {
  // The ending given to the fallback name, and to a name of another kind.
  std::string_view Extension;
  // Every ending a name of this kind may carry, compared without regard to
  // letter case; empty when any name stands as the URL gives it.
  std::span<const std::string_view> Endings;
};

QString SuggestedFileName(const std::string& url, const TSavedKind& kind);
