#include "platform/textview/ShownCharacters.h"

#include "platform/textview/ByteScan.h"
#include "platform/textview/HeldText.h"
#include "platform/textview/LineBreaks.h"


namespace {

constexpr char32_t Replacement = 0xFFFD;
// Windows-1252 for bytes 80 to 9F; A0 to FF are the Latin-1 code points.
constexpr char32_t Windows1252High[32] = {
    0x20AC, Replacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, Replacement, 0x017D, Replacement,
    Replacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, Replacement, 0x017E, 0x0178,
};

// Only 80 to 9F need the table; any other byte is its own code point.
char32_t Windows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char32_t(byte);
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

}  // namespace

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

TShownCharacter DecodeNonAsciiCharacter(const unsigned char* b, std::size_t available) {
  const unsigned char lead = b[0];
  // The well-formed sequences of RFC 3629 section 4: no overlong forms, no
  // surrogates, nothing above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || available < length || !InRange(b[1], low, high)) return {Windows1252(lead), 1};
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuationByte(b[i])) return {Windows1252(lead), 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (b[i] & 0x3Fu);
  return {code, length};
}

bool IsShownCharacterStart(const char* data, std::size_t size, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (offset >= size) return true;
  if (!IsContinuationByte(bytes[offset])) return !InsideLineBreak(data, size, offset);
  // Inside a sequence only if the nearest byte before it that is not 80 to
  // BF, at most three back, starts a well-formed one that reaches this byte;
  // the bytes 80 to BF between them then continue it too, or stand alone.
  for (std::size_t back = 1; back < MaxBytesPerShownCharacter && back <= offset; ++back) {
    const std::size_t lead = offset - back;
    if (IsContinuationByte(bytes[lead])) continue;
    return DecodeShownCharacter(bytes + lead, size - lead).Length <= back;
  }
  return true;
}

std::size_t CharacterStartAtOrBefore(const char* data, std::size_t size, std::size_t offset) {
  // Some byte at most three back starts a character: a sequence is at most four bytes.
  for (std::size_t back = 0; back < MaxBytesPerShownCharacter && back <= offset; ++back)
    if (IsShownCharacterStart(data, size, offset - back)) return offset - back;
  return offset;
}

std::size_t PreviousShownCharacterStart(const char* data, std::size_t size, std::size_t offset) {
  return CharacterStartAtOrBefore(data, size, offset - 1);
}

void AppendShownCharacters(const char* bytes, std::size_t count, QString& out, std::vector<std::uint32_t>* byteOfUnit) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  out.reserve(out.size() + static_cast<qsizetype>(count));
  std::size_t at = 0;
  while (at < count) {
    if (b[at] < 0x80 && b[at] != '\r') {
      // Runs of ASCII, the bulk of most replies, go without decoding; a CR
      // is a break, shown as LF.
      std::size_t end = at;
      while (end < count && b[end] < 0x80 && b[end] != '\r') ++end;
      out.append(QLatin1StringView(bytes + at, static_cast<qsizetype>(end - at)));
      if (byteOfUnit)
        for (std::size_t i = at; i < end; ++i) byteOfUnit->push_back(static_cast<std::uint32_t>(i));
      at = end;
      continue;
    }
    const TShownCharacter c = DecodeShownCharacter(b + at, count - at);
    const qsizetype before = out.size();
    if (QChar::requiresSurrogates(c.CodePoint)) {
      out.append(QChar(QChar::highSurrogate(c.CodePoint)));
      out.append(QChar(QChar::lowSurrogate(c.CodePoint)));
    } else {
      out.append(QChar(static_cast<char16_t>(c.CodePoint)));
    }
    if (byteOfUnit)
      for (qsizetype i = before; i < out.size(); ++i) byteOfUnit->push_back(static_cast<std::uint32_t>(at));
    at += c.Length;
  }
  if (byteOfUnit) byteOfUnit->push_back(static_cast<std::uint32_t>(count));
}

void AppendShownText(const char* bytes, std::size_t count, std::string_view lineBreak, QString& out) {
  // Once for all, so the pieces' own reservations never grow it a line at a time.
  out.reserve(out.size() + static_cast<qsizetype>(count + CountLineBreaks(bytes, bytes + count, bytes + count).Breaks * lineBreak.size()));
  // A piece ends at a break, which is ASCII, so it never cuts a character.
  // A piece is a break as given out, whose bytes are its characters, or
  // bytes without one.
  THeldTextReader reader(bytes, count, lineBreak);
  while (!reader.AtEnd()) {
    const std::string_view piece = reader.Next();
    if (piece.front() == '\r' || piece.front() == '\n')
      out.append(QLatin1StringView(piece.data(), static_cast<qsizetype>(piece.size())));
    else
      AppendShownCharacters(piece.data(), piece.size(), out);
  }
}

std::size_t ShownUnitCount(const char* bytes, std::size_t count) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t units = 0;
  for (std::size_t at = 0; at < count;) {
    if (b[at] < 0x80 && b[at] != '\r') {
      ++units;
      ++at;
      continue;
    }
    const TShownCharacter c = DecodeShownCharacter(b + at, count - at);
    units += c.CodePoint > 0xFFFF ? 2 : 1;
    at += c.Length;
  }
  return units;
}
