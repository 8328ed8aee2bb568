#pragma once
// The reply buffer: a growable byte stream whose bytes lie in one contiguous
// block. The form post writes a reply body into it; the window reads it during
// one delivery. Large bodies grow it by realloc, which for big blocks remaps
// pages instead of copying them, so a body is held once, not twice.

#include <cstddef>
#include <cstdint>

class TMemoryStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream();
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  std::int64_t Size() const { return static_cast<std::int64_t>(FSize); }
  std::int64_t Position() const { return static_cast<std::int64_t>(FPosition); }
  // Positions past the end are allowed; the next write fills the gap with zeros.
  void SetPosition(std::int64_t position);

  const char* Memory() const { return FMemory; }
  char* Memory() { return FMemory; }

  // Writes at the position and moves it on, growing the stream as needed.
  void Write(const void* data, std::size_t count);
  // Reads up to `count` bytes from the position; returns how many were read.
  std::size_t Read(void* data, std::size_t count);
  // Changes the size; the position is kept within the new size.
  void SetSize(std::int64_t size);
  // Size 0, position 0, memory released.
  void Clear();

  // Room for `count` more bytes after the position, without changing the
  // size: lets a reader receive straight into the buffer. Commit() then
  // accounts for the bytes actually placed there.
  char* Reserve(std::size_t count);
  void Commit(std::size_t count);

private:
  void Grow(std::size_t needed);

  char* FMemory = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
  std::size_t FPosition = 0;
};
