#include "http/ReplyReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "http/AsciiText.h"
#include "http/HttpErrors.h"
#include "http/HttpLimits.h"
#include "http/HttpTexts.h"
#include "platform/TMemoryStream.h"

namespace {

// A whole decimal number within the signed 32-bit range, sign allowed.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return value;
}

// A chunk size: hex digits up to the first blank. A chunk extension after
// ";" (RFC 9112 section 7.1.1) ends the number too, or a valid chunk would
// read as size 0 and silently cut the body. A text that is no hex number, or
// that does not fit 64 bits, counts as 0.
std::uint64_t ParseChunkSize(const std::string& line) {
  std::size_t end = line.find_first_of(" \t;");
  if (end == std::string::npos) end = line.size();
  if (end == 0) return 0;
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = line[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4)) return 0;
    size = (size << 4) | static_cast<std::uint64_t>(digit);
  }
  return size;
}

}  // namespace

int ParseStatusCode(const std::string& statusLine) {
  const std::size_t blank = statusLine.find(' ');
  if (blank == std::string::npos) return -1;
  const std::string_view rest = TrimControlsAndBlanks(std::string_view(statusLine).substr(blank + 1));
  const std::string_view code = rest.substr(0, rest.find(' '));
  const auto value = ParseWholeNumber(code);
  return value ? static_cast<int>(*value) : -1;
}

THeaderFields ParseHeaderLines(const std::vector<std::string>& lines) {
  THeaderFields fields;
  for (const std::string& line : lines) {
    const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    if (continuation && !fields.empty()) {
      fields.back().Value += ' ';
      fields.back().Value += TrimControlsAndBlanks(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    THeaderField field;
    field.Name = line.substr(0, colon);
    if (colon != std::string::npos) field.Value = TrimControlsAndBlanks(std::string_view(line).substr(colon + 1));
    fields.push_back(std::move(field));
  }
  return fields;
}

std::optional<std::string> TReplyHeader::Value(std::string_view name) const {
  for (const THeaderField& field : Fields) {
    if (SameAsciiLetters(field.Name, name)) return field.Value;
  }
  return std::nullopt;
}

std::vector<std::string> TReplyHeader::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const THeaderField& field : Fields) {
    if (SameAsciiLetters(field.Name, name)) values.push_back(field.Value);
  }
  return values;
}

TBodyFraming ChooseFraming(const TReplyHeader& header) {
  TBodyFraming framing;
  const auto transferEncoding = header.Value("Transfer-Encoding");
  if (transferEncoding && transferEncoding->find("chunked") != std::string::npos) {
    framing.Kind = TBodyFraming::TKind::Chunked;
    return framing;
  }
  const auto contentLength = header.Value("Content-Length");
  const auto length = contentLength ? ParseWholeNumber(*contentLength) : std::nullopt;
  if (!length || *length < 0) {
    framing.Kind = TBodyFraming::TKind::UntilClose;
  } else if (*length > 0) {
    framing.Kind = TBodyFraming::TKind::Length;
    framing.Length = static_cast<std::size_t>(*length);
  }
  return framing;
}

std::size_t TBoundedSink::Fit(std::size_t wanted) const {
  const std::size_t left = FLimit - FKept;
  return std::max<std::size_t>(1, std::min(wanted, left));
}

char* TBoundedSink::Room(std::size_t count) {
  // At the limit the reader is given one byte of room: not for keeping, but
  // to see whether the body goes on past it.
  if (FKept == FLimit) return &FOverflowByte;
  return Place(count);
}

void TBoundedSink::Took(std::size_t count) {
  if (count > FLimit - FKept) {
    Release();
    throw EIdReplyBodyTooLarge(FLimit);
  }
  FKept += count;
  Keep(count);
}

TStreamSink::TStreamSink(TMemoryStream& stream, std::size_t limit)
    : TBoundedSink(limit), FStream(stream), FStart(stream.Position()) {}
char* TStreamSink::Place(std::size_t count) { return FStream.Reserve(count); }
void TStreamSink::Keep(std::size_t count) { FStream.Commit(count); }
void TStreamSink::Release() {
  FStream.SetSize(FStart);  // at 0 this frees the block
  FStream.SetPosition(FStart);
}

char* TStringSink::Place(std::size_t count) {
  FText.resize(FUsed + count);
  return FText.data() + FUsed;
}
void TStringSink::Keep(std::size_t count) { FUsed += count; }
void TStringSink::Release() {
  std::string().swap(FText);
  FUsed = 0;
}
std::string TStringSink::TakeText() {
  FText.resize(FUsed);
  FUsed = 0;
  return std::move(FText);
}

TReplyReader::TReplyReader(TByteSource& source) : FSource(source), FBuffer(HttpLimits::ReceiveBufferSize) {}

bool TReplyReader::Fill() {
  if (FClosed) return false;
  if (FStart > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
    FEnd -= FStart;
    FStart = 0;
  }
  // The reader sets no wait limit of its own (-1): a bound on the time comes
  // from its source, as the redirect discard's deadline.
  const std::size_t got = FSource.Receive(FBuffer.data() + FEnd, FBuffer.size() - FEnd, -1);
  if (got == 0) {
    FClosed = true;
    return false;
  }
  FEnd += got;
  FArrived += got;
  return true;
}

std::optional<std::string> TReplyReader::ReadLine() {
  // The buffer (64 KiB) always has room for a line of the maximum length
  // plus its CR LF, so a line that does not fit is one that is too long.
  static_assert(HttpLimits::ReceiveBufferSize > HttpLimits::MaxLineLength + 2);
  std::size_t searched = FStart;
  for (;;) {
    const char* begin = FBuffer.data() + searched;
    const void* lf = std::memchr(begin, '\n', FEnd - searched);
    if (lf) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - FBuffer.data());
      std::size_t end = at;
      if (end > FStart && FBuffer[end - 1] == '\r') --end;
      if (end - FStart > HttpLimits::MaxLineLength) throw EIdReadLnMaxLineLengthExceeded();
      std::string line(FBuffer.data() + FStart, end - FStart);
      FStart = at + 1;
      return line;
    }
    // Without its LF, a line already past the limit plus a CR can only fail.
    if (FEnd - FStart > HttpLimits::MaxLineLength + 1) throw EIdReadLnMaxLineLengthExceeded();
    const std::size_t offset = FEnd - FStart;
    if (!Fill()) return std::nullopt;
    searched = FStart + offset;
  }
}

TReplyHeader TReplyReader::ReadHeader() {
  TReplyHeader header;
  auto status = ReadLine();
  if (!status) throw EIdConnClosedGracefully();
  header.StatusLine = std::move(*status);
  header.StatusCode = ParseStatusCode(header.StatusLine);
  std::vector<std::string> lines;
  while (lines.size() < HttpLimits::MaxHeaderLines) {
    auto line = ReadLine();
    if (!line) {
      // A close ends the header with the lines that came. The bytes of a line
      // cut by the close are header text, not body: without dropping them a
      // framing that reads on would hand them over as the reply's body.
      FStart = FEnd;
      break;
    }
    if (line->empty()) break;
    lines.push_back(std::move(*line));
  }
  header.Fields = ParseHeaderLines(lines);
  return header;
}

std::size_t TReplyReader::ReadBytes(std::size_t count, TBodySink& sink) {
  std::size_t remaining = count;
  while (remaining > 0) {
    const std::size_t buffered = FEnd - FStart;
    if (buffered > 0) {
      const std::size_t piece = sink.Fit(std::min(remaining, buffered));
      std::memcpy(sink.Room(piece), FBuffer.data() + FStart, piece);
      sink.Took(piece);
      FStart += piece;
      remaining -= piece;
      continue;
    }
    if (FClosed) break;
    const std::size_t piece = sink.Fit(std::min(remaining, HttpLimits::BodyReadPiece));
    const std::size_t got = FSource.Receive(sink.Room(piece), piece, -1);
    if (got == 0) {
      FClosed = true;
      break;
    }
    FArrived += got;
    sink.Took(got);
    remaining -= got;
  }
  return count - remaining;
}

void TReplyReader::ReadChunked(TBodySink& sink) {
  for (;;) {
    const auto sizeLine = ReadLine();
    if (!sizeLine) throw EIdConnClosedGracefully();
    const std::uint64_t size = ParseChunkSize(*sizeLine);
    if (size == 0) break;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX));
    if (ReadBytes(wanted, sink) < wanted) throw EIdConnClosedGracefully();
    if (!ReadLine()) throw EIdConnClosedGracefully();  // the CR LF after the data
  }
  // One line after the last chunk: the end of an empty trailer. Trailer
  // fields, if a server sends any, are left unread.
  if (!ReadLine()) throw EIdConnClosedGracefully();
}

void TReplyReader::ReadBody(const TReplyHeader& header, TBodySink& sink) {
  const TBodyFraming framing = ChooseFraming(header);
  switch (framing.Kind) {
    case TBodyFraming::TKind::Chunked:
      ReadChunked(sink);
      break;
    case TBodyFraming::TKind::Length:
      ReadBytes(framing.Length, sink);  // a close before the end keeps what came
      break;
    case TBodyFraming::TKind::UntilClose:
      ReadBytes(SIZE_MAX, sink);
      break;
    case TBodyFraming::TKind::None:
      break;
  }
}

TReplyFromMemory ReadReplyFromMemory(std::string_view bytes) {
  TMemoryByteSource source(bytes);
  TReplyReader reader(source);
  TReplyFromMemory reply;
  reply.Header = reader.ReadHeader();
  TStringSink sink;
  reader.ReadBody(reply.Header, sink);
  reply.Body = sink.TakeText();
  return reply;
}
