#include "http/ReplyReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "http/HttpErrors.h"
#include "http/HttpLimits.h"

namespace {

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
  header.Lines = std::move(lines);
  return header;
}

std::size_t TReplyReader::ReadBytes(std::size_t count, TBodySink& sink) {
  std::size_t remaining = count;
  while (remaining > 0) {
    const std::size_t buffered = FEnd - FStart;
    if (buffered > 0) {
      const TSinkRoom room = sink.Reserve(std::min(remaining, buffered));
      std::memcpy(room.Data, FBuffer.data() + FStart, room.Size);
      sink.Commit(room.Size);
      FStart += room.Size;
      remaining -= room.Size;
      continue;
    }
    if (FClosed) break;
    const TSinkRoom room = sink.Reserve(std::min(remaining, HttpLimits::BodyReadPiece));
    const std::size_t got = FSource.Receive(room.Data, room.Size, -1);
    if (got == 0) {
      FClosed = true;
      break;
    }
    FArrived += got;
    sink.Commit(got);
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

void TReplyReader::ReadBody(const TReplyHeader& header, TBodySink& sink, std::size_t limit) {
  TBoundedSink bounded(sink, limit);
  const TBodyFraming framing = ChooseFraming(header);
  switch (framing.Kind) {
    case TBodyFraming::TKind::Chunked:
      ReadChunked(bounded);
      break;
    case TBodyFraming::TKind::Length:
      bounded.Expect(framing.Length);
      ReadBytes(framing.Length, bounded);  // a close before the end keeps what came
      break;
    case TBodyFraming::TKind::UntilClose:
      ReadBytes(SIZE_MAX, bounded);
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
