#pragma once
// Reads replies off a byte source: lines (LF-terminated, a CR before the LF
// dropped), the status line and header block, and bodies by the framing
// rules (chunked, Content-Length, until close). Nothing is decoded. Memory
// grows only with bytes that actually arrive, whatever the reply announces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/ByteSource.h"
#include "http/HeaderField.h"
#include "http/HttpLimits.h"

class TMemoryStream;

// The status line and header block of one reply.
struct TReplyHeader {
  std::string StatusLine;  // exactly as received, line end removed
  int StatusCode = -1;
  THeaderFields Fields;

  // The value of the first field named `name` (letter case ignored), if any.
  std::optional<std::string> Value(std::string_view name) const;
  // The values of every field named `name`, in order.
  std::vector<std::string> Values(std::string_view name) const;
};

// The status code: the text after the first blank, trimmed, up to the next
// blank, as a decimal number; -1 when that is not a number.
int ParseStatusCode(const std::string& statusLine);
// Header lines into fields: name before the first ":", value trimmed, lines
// that begin with a blank or tab continue the previous value.
THeaderFields ParseHeaderLines(const std::vector<std::string>& lines);

// How a body is delimited.
struct TBodyFraming {
  enum class TKind { Chunked, Length, UntilClose, None } Kind = TKind::None;
  std::size_t Length = 0;  // for Length
};
TBodyFraming ChooseFraming(const TReplyHeader& header);

// Where body bytes go: receive-in-place, so a big body is copied once.
// A sink that holds the bytes holds at most its limit (MaxReplyBodyBytes
// unless a test asks for less): the reader never asks it for more room than
// the limit leaves, plus one byte, and that byte, should it come, fails the
// post with EIdReplyBodyTooLarge. So an endless body costs the limit, not
// all the memory there is.
class TBodySink {
public:
  virtual ~TBodySink() = default;
  // How much of `wanted` the next Room() may ask for: at least 1.
  virtual std::size_t Fit(std::size_t wanted) const { return wanted; }
  virtual char* Room(std::size_t count) = 0;
  virtual void Took(std::size_t count) = 0;
};
// The limit's bookkeeping for the sinks that keep what they are given.
class TBoundedSink : public TBodySink {
public:
  explicit TBoundedSink(std::size_t limit) : FLimit(limit) {}
  std::size_t Fit(std::size_t wanted) const final;
  char* Room(std::size_t count) final;
  void Took(std::size_t count) final;

protected:
  virtual char* Place(std::size_t count) = 0;
  virtual void Keep(std::size_t count) = 0;
  // Called before the limit's failure is raised: let the memory go.
  virtual void Release() = 0;

private:
  std::size_t FLimit;
  std::size_t FKept = 0;
  char FOverflowByte = 0;  // where the one byte past the limit lands
};
// Into the reply buffer, from its position. Past the limit the buffer is cut
// back to where this sink began, and (when that is 0, as the worker's always
// is) its memory is given back before the failure leaves.
class TStreamSink : public TBoundedSink {
public:
  explicit TStreamSink(TMemoryStream& stream, std::size_t limit = HttpLimits::MaxReplyBodyBytes);

protected:
  char* Place(std::size_t count) override;
  void Keep(std::size_t count) override;
  void Release() override;

private:
  TMemoryStream& FStream;
  std::int64_t FStart;
};
// Into a text: an error reply's body for the failure's text.
class TStringSink : public TBoundedSink {
public:
  explicit TStringSink(std::size_t limit = HttpLimits::MaxReplyBodyBytes) : TBoundedSink(limit) {}
  // The bytes taken so far (room asked for but not used is dropped).
  std::string TakeText();

protected:
  char* Place(std::size_t count) override;
  void Keep(std::size_t count) override;
  void Release() override;

private:
  std::string FText;
  std::size_t FUsed = 0;
};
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
  // The body by the framing of `header`, into `sink`.
  void ReadBody(const TReplyHeader& header, TBodySink& sink);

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
