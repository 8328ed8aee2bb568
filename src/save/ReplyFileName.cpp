/*
 * Builds the name in a fixed order: decode the percent escapes, replace unsafe characters, trim
 * the ends, split off the ending, match it to the kind, cut the stem to length. Replacing follows
 * decoding so that a slash written as %2F is caught too. Trimming precedes the split so that a
 * trailing dot does not pass for the start of an ending.
 */
#include "save/ReplyFileName.h"

#include "http/Url.h"
#include "platform/textview/ShownCharacters.h"

#include <algorithm>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986 section 2.1: "%" and two hex digits is one byte; any other "%" is itself.
std::string PercentDecoded(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Decoded bytes are not looked at again, so "%252F" gives "%2F" and not a slash.
    if (text[at] == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
      at += 2;
    } else {
      bytes += text[at];
    }
  }
  return bytes;
}

bool Unsafe(char32_t c) {
  if (c == U'/' || c == U'\\' || c == U'\uFFFD') return true;
  const QChar::Category category = QChar::category(c);
  return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph;
}

QString SafeCharacters(const std::string& bytes) {
  QString safe;
  AppendShownCharacters(bytes.data(), bytes.size(), safe);
  for (qsizetype at = 0; at < safe.size(); ++at) {
    // A surrogate pair is judged as one character, since some format characters, such as U+E0001,
    // lie beyond 16 bits. A replaced pair shrinks to one unit, so only a kept pair needs the extra
    // step.
    const bool pair = safe[at].isHighSurrogate() && at + 1 < safe.size() && safe[at + 1].isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(safe[at], safe[at + 1]) : safe[at].unicode();
    if (Unsafe(c)) safe.replace(at, pair ? 2 : 1, QChar(UnsafeCharacterStandIn));
    else if (pair) ++at;
  }
  return safe;
}

bool TrimmedAway(QChar c) { return c.isSpace() || c == u'.'; }

// Dots and spaces inside the name stay. A name of nothing else, such as "..", comes out empty and
// gets the fallback.
QString Trimmed(const QString& name) {
  qsizetype first = 0, end = name.size();
  while (first < end && TrimmedAway(name[first])) ++first;
  while (end > first && TrimmedAway(name[end - 1])) --end;
  return name.mid(first, end - first);
}

// Where the ending starts (after its dot), or -1 when the name has none.
qsizetype EndingStart(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // "archive.tar.gz" has its last dot at 11 and gives 12, so the ending is "gz" and the stem
  // "archive.tar".
  if (dot <= 0 || name.size() - dot - 1 > MaxEndingCharacters) return -1;
  return dot + 1;
}

bool OfKind(const QString& ending, const TSavedKind& kind) {
  return std::any_of(kind.Endings.begin(), kind.Endings.end(), [&](std::string_view wanted) {
    return ending.compare(QLatin1StringView(wanted.data(), static_cast<qsizetype>(wanted.size())),
                          Qt::CaseInsensitive) == 0;
  });
}

// The stem cut, whole characters at a time, so that stem and ending fit a folder entry.
QString Fitted(const QString& stem, const QString& ending) {
  // The extra byte is the dot. An ending from the URL has at most 16 UTF-16 units, so at most 48
  // bytes; a kind's Extension must be short as well, or the unsigned `room` wraps. With "pdf" the
  // room is 251 bytes, so a stem of 200 two-byte letters keeps 125 of them.
  const std::size_t endingBytes = ending.isEmpty() ? 0 : static_cast<std::size_t>(ending.toUtf8().size()) + 1;
  std::size_t room = MaxFileNameBytes - endingBytes, used = 0;
  qsizetype keep = 0;
  while (keep < stem.size()) {
    const qsizetype length = stem[keep].isHighSurrogate() && keep + 1 < stem.size() ? 2 : 1;
    const std::size_t bytes = static_cast<std::size_t>(stem.mid(keep, length).toUtf8().size());
    if (used + bytes > room) break;
    used += bytes;
    keep += length;
  }
  return ending.isEmpty() ? stem.left(keep) : stem.left(keep) + u'.' + ending;
}

}  // namespace

QString SuggestedFileName(const std::string& url, const TSavedKind& kind) {
  const QString extension = QString::fromLatin1(kind.Extension.data(), static_cast<qsizetype>(kind.Extension.size()));
  const QString name = Trimmed(SafeCharacters(PercentDecoded(SplitUrl(url).Document)));
  if (name.isEmpty()) return QString::fromLatin1(FallbackFileStem) + u'.' + extension;
  const qsizetype endingStart = EndingStart(name);
  const QString stem = endingStart < 0 ? name : name.left(endingStart - 1);
  QString ending = endingStart < 0 ? QString() : name.mid(endingStart);
  // The foreign ending is replaced, not added to: "page.php" saved as a kind with "pdf" becomes
  // "page.pdf". A name without an ending gets the extension too, unless the kind lists an empty
  // one.
  if (!kind.Endings.empty() && !OfKind(ending, kind)) ending = extension;
  return Fitted(stem, ending);
}
