#pragma once
// The reply buffer: a growable byte stream whose bytes lie in one contiguous
// block. The form post writes a reply body into it; the window reads it during
// one delivery. Large bodies grow it by realloc, which for big blocks remaps
// pages instead of copying them, so a body is held once, not twice.
//
// Share() hands the block itself, cut to its size, to holders that outlive
// the stream's use of it (a picture decoded from the reply), so a large
// reply is not copied on its way to them. The block is then read-only for
// everyone: the stream's next change (a write, a new size, Clear) lets go of
// it and works on a block of its own, leaving the holders' bytes as they
// were.
//
// A block that grows large is advised to the kernel as one about to be
// filled (PageAdvice.h): receiving a large body then waits on fewer page
// faults. A 1 KiB reply never reaches that size.

#include "platform/TSharedBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace PageAdvice {
class TPopulateAhead;
}

class TMemoryStream {
public:
  TMemoryStream();
  ~TMemoryStream();
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  std::int64_t Size() const { return static_cast<std::int64_t>(FSize); }
  std::int64_t Position() const { return static_cast<std::int64_t>(FPosition); }
  // Positions past the end are allowed; the next write fills the gap with zeros.
  void SetPosition(std::int64_t position);

  const char* Memory() const { return FMemory; }
  // Bytes the block has room for before it must grow.
  std::size_t Capacity() const { return FCapacity; }

  // Writes at the position and moves it on, growing the stream as needed.
  void Write(const void* data, std::size_t count);
  // Reads up to `count` bytes from the position; returns how many were read.
  std::size_t Read(void* data, std::size_t count);
  // Changes the size; the position is kept within the new size.
  void SetSize(std::int64_t size);
  // Size 0, position 0, memory released (a shared block stays with its
  // other holders).
  void Clear();

  // The whole contents, in the stream's own block, from now on read-only;
  // the position does not move. Empty for an empty stream.
  TSharedBytes Share();

  // Room for `count` more bytes after the position, without changing the
  // size: lets a reader receive straight into the buffer. Commit() then
  // accounts for the bytes actually placed there.
  char* Reserve(std::size_t count);
  void Commit(std::size_t count);

  // The writer expects `count` more bytes after the position (a body's
  // announced length). For a large count the room is set aside at once, as
  // address space: the block is not moved while they come, and its pages
  // are populated ahead from the first byte on (PageAdvice.h), within a
  // bounded lead of what was written, so an announcement that is not kept
  // costs little memory. Only advice: more bytes grow the stream as usual,
  // fewer leave the rest unused (given back when the block is shared), and
  // room that cannot be had now is not an error.
  void Expect(std::size_t count);

private:
  void Grow(std::size_t needed);
  // Moves the contents to a block of `capacity` bytes; throws std::bad_alloc.
  void Reallocate(std::size_t capacity);
  // Gives back the room past the size: address space set aside, pages
  // populated ahead of bytes that never came.
  void TrimToSize();
  // Before any change: a shared block is left to its holders and the stream
  // goes on with a copy, with room for at least `capacity` bytes.
  void Unshare(std::size_t capacity);
  void Release();
  // Ends the helper that populates ahead of the writer, if one runs.
  void StopPopulating();

  char* FMemory = nullptr;
  // While a large block is being written: faults its pages in ahead.
  std::unique_ptr<PageAdvice::TPopulateAhead> FPopulate;
  // Set while the block is shared: it then frees the block, not the stream.
  std::shared_ptr<const void> FShared;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  std::size_t FPosition = 0;
};
