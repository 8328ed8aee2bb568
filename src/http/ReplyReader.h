#pragma once
// Reads replies off a byte source: lines (LF-terminated, a CR before the LF
// dropped), the status line and header block, and bodies by the framing
// rules (chunked, Content-Length, until close) into a sink (BodySink.h).
// Nothing is decoded. It pulls: every byte comes from one Receive of its
// source, so a socket, a deadline or a script in memory feed it alike.
// Memory grows only with bytes that actually arrive, whatever the reply
// announces; a Content-Length reaches the sink as advice (TBodySink::Expect).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/BodySink.h"
#include "http/ByteSource.h"
#include "http/HttpLimits.h"
#include "http/ReplyHeader.h"

// How a body is delimited.
struct TBodyFraming {
  enum class TKind { Chunked, Length, UntilClose, None } Kind = TKind::None;
  std::size_t Length = 0;  // for Length
};
TBodyFraming ChooseFraming(const TReplyHeader& header);

class TReplyReader {
public:
  explicit TReplyReader(TByteSource& source);

  // True once the source reported a close.
  bool SawClose() const { return FClosed; }
  // Bytes read so far; and whether any came from the source beyond the
  // first `read` of them (those still buffered count as come).
  std::uint64_t BytesRead() const { return FArrived - (FEnd - FStart); }
  bool BytesCameAfter(std::uint64_t read) const { return FArrived > read; }

  // The next line without its line end; nullopt when the source closes
  // before a line end. Throws EIdReadLnMaxLineLengthExceeded.
  std::optional<std::string> ReadLine();
  // Status line and header lines. Throws EIdConnClosedGracefully when the
  // source closes before the status line; a close during the header ends it.
  TReplyHeader ReadHeader();
  // The body by the framing of `header`, into `sink`, at most `limit` bytes
  // of it (past them, EIdReplyBodyTooLarge).
  void ReadBody(const TReplyHeader& header, TBodySink& sink, std::size_t limit = HttpLimits::MaxReplyBodyBytes);

private:
  bool Fill();  // false on close
  // Copies up to `count` bytes into the sink; returns how many came before a close.
  std::size_t ReadBytes(std::size_t count, TBodySink& sink);
  void ReadChunked(TBodySink& sink);

  TByteSource& FSource;
  std::vector<char> FBuffer;
  std::size_t FStart = 0;  // unread bytes are FBuffer[FStart, FEnd)
  std::size_t FEnd = 0;
  bool FClosed = false;
  std::uint64_t FArrived = 0;  // every byte the source gave
};

// One reply read from memory through the same reader: for fuzzing and tests.
struct TReplyFromMemory {
  TReplyHeader Header;
  std::string Body;
};
TReplyFromMemory ReadReplyFromMemory(std::string_view bytes);
