#pragma once
// Where body bytes go. The reader receives in place, so a big body is copied
// once: it asks the sink to Reserve room, receives into it, and Commits what
// came. A sink that holds bytes (the reply buffer, an error reply's text)
// holds them through one TBoundedSink, which alone keeps the limit: an
// endless body then costs the limit, not all the memory there is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream;

// Room to receive into: Size is at least 1 and at most what was wanted.
struct TSinkRoom {
  char* Data = nullptr;
  std::size_t Size = 0;
};

class TBodySink {
public:
  virtual ~TBodySink() = default;
  virtual TSinkRoom Reserve(std::size_t wanted) = 0;
  // `count` bytes, at most the room's size, were received into the room.
  virtual void Commit(std::size_t count) = 0;
  // Let the memory go: the body is refused.
  virtual void Release() {}
  // The framing announces `count` bytes (a Content-Length): advice that a
  // sink may use to prepare, never a promise, and never memory on trust.
  virtual void Expect(std::size_t count) { (void)count; }
};

// The limit in front of another sink. It never reserves more room than the
// limit leaves; at the limit it gives one byte of room of its own, not for
// keeping but to see whether the body goes on, and that byte, should it
// come, releases the inner sink and fails the post with
// EIdReplyBodyTooLarge. So a body of exactly the limit is still taken, and no
// more than the limit and one byte is ever read.
class TBoundedSink final : public TBodySink {
public:
  TBoundedSink(TBodySink& inner, std::size_t limit) : FInner(inner), FLimit(limit) {}
  TSinkRoom Reserve(std::size_t wanted) override;
  void Commit(std::size_t count) override;
  // Passed on within the limit.
  void Expect(std::size_t count) override;

private:
  TBodySink& FInner;
  std::size_t FLimit;
  std::size_t FKept = 0;
  char FOverflowByte = 0;  // where the one byte past the limit lands
};

// Into the reply buffer, from its position. Released, the buffer is cut back
// to where this sink began, and (when that is 0, as the worker's always is)
// its memory given back. An announced length is handed to the buffer
// (TMemoryStream::Expect), which sets the room aside at once.
class TStreamSink final : public TBodySink {
public:
  explicit TStreamSink(TMemoryStream& stream);
  TSinkRoom Reserve(std::size_t wanted) override;
  void Commit(std::size_t count) override;
  void Release() override;
  void Expect(std::size_t count) override;

private:
  TMemoryStream& FStream;
  std::int64_t FStart;
};

// Into a text: an error reply's body for the failure's text.
class TStringSink final : public TBodySink {
public:
  TSinkRoom Reserve(std::size_t wanted) override;
  void Commit(std::size_t count) override;
  void Release() override;
  // The bytes taken so far (room reserved but not used is dropped).
  std::string TakeText();

private:
  std::string FText;
  std::size_t FUsed = 0;
};

// Nowhere: bytes nobody wants (a redirect's body) land in one small scratch
// piece, reused.
class TDiscardSink final : public TBodySink {
public:
  TSinkRoom Reserve(std::size_t wanted) override;
  void Commit(std::size_t) override {}

private:
  static constexpr std::size_t Piece = 64 * 1024;
  std::vector<char> FScratch = std::vector<char>(Piece);
};
