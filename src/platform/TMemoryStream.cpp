#include "platform/TMemoryStream.h"

#include "platform/PageAdvice.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

TMemoryStream::TMemoryStream() = default;
TMemoryStream::~TMemoryStream() { Release(); }

void TMemoryStream::StopPopulating() { FPopulate.reset(); }

void TMemoryStream::Release() {
  StopPopulating();
  if (FShared)
    FShared.reset();
  else
    PageAdvice::FreeBlock(FMemory, FCapacity);
  FMemory = nullptr;
}

void TMemoryStream::Unshare(std::size_t capacity) {
  if (!FShared) return;
  StopPopulating();
  if (capacity < FSize) capacity = FSize;
  char* own = capacity ? static_cast<char*>(std::malloc(capacity)) : nullptr;
  if (capacity && !own) throw std::bad_alloc();
  if (FSize) std::memcpy(own, FMemory, FSize);
  FShared.reset();
  FMemory = own;
  FCapacity = capacity;
}

TSharedBytes TMemoryStream::Share() {
  if (FSize == 0) return {};
  StopPopulating();  // the block is read-only from now on
  if (!FShared) {
    TrimToSize();
    const std::size_t bytes = FCapacity;
    FShared = std::shared_ptr<const void>(static_cast<const void*>(FMemory), [bytes](const void* block) {
      PageAdvice::FreeBlock(const_cast<void*>(block), bytes);
    });
  }
  return TSharedBytes(FShared, {reinterpret_cast<const std::uint8_t*>(FMemory), FSize});
}

void TMemoryStream::SetPosition(std::int64_t position) {
  if (position < 0) throw std::out_of_range("TMemoryStream: negative position");
  FPosition = static_cast<std::size_t>(position);
}

void TMemoryStream::Grow(std::size_t needed) {
  Unshare(needed);
  if (needed <= FCapacity) return;
  // Geometric growth keeps appends amortised O(1); pages of the unused tail
  // are never touched, so they cost address space, not memory.
  std::size_t capacity = FCapacity < 4096 ? 4096 : FCapacity;
  while (capacity < needed) {
    capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
  }
  Reallocate(capacity);
}

void TMemoryStream::Reallocate(std::size_t capacity) {
  if (!FPopulate && capacity >= PageAdvice::AdviseFromBytes && PageAdvice::WantsPopulateAhead())
    FPopulate = std::make_unique<PageAdvice::TPopulateAhead>();
  // The helper stays out of the block while realloc may move it.
  std::unique_lock<std::mutex> hold;
  if (FPopulate) hold = FPopulate->Hold();
  void* memory = std::realloc(FMemory, capacity);
  if (!memory) throw std::bad_alloc();
  FMemory = static_cast<char*>(memory);
  FCapacity = capacity;
  // Asked again at each growth: the grown part may lie in a new mapping.
  PageAdvice::AdviseHugePages(FMemory, FCapacity);
  if (FPopulate) FPopulate->SetBlock(FMemory, FCapacity);
}

void TMemoryStream::Expect(std::size_t count) {
  if (count < PageAdvice::AdviseFromBytes || count > SIZE_MAX - FPosition) return;
  const std::size_t end = FPosition + count;
  try {
    Unshare(end);
    if (end > FCapacity) Reallocate(end);
  } catch (const std::bad_alloc&) {
    return;  // the stream grows as bytes come instead
  }
  if (FPopulate) {
    const auto hold = FPopulate->Hold();
    FPopulate->ExpectEnd(end);
  }
}

void TMemoryStream::TrimToSize() {
  if (FCapacity <= FSize || FSize == 0 || FCapacity < PageAdvice::AdviseFromBytes) return;
  void* memory = std::realloc(FMemory, FSize);
  if (!memory) return;  // a shrink that fails keeps the larger block
  FMemory = static_cast<char*>(memory);
  FCapacity = FSize;
}

void TMemoryStream::Write(const void* data, std::size_t count) {
  if (count == 0) return;
  if (count > SIZE_MAX - FPosition) throw std::bad_alloc();
  char* target = Reserve(count);
  std::memcpy(target, data, count);
  Commit(count);
}

char* TMemoryStream::Reserve(std::size_t count) {
  if (count > SIZE_MAX - FPosition) throw std::bad_alloc();
  Grow(FPosition + count);
  // With size 3 and position 8, bytes 3 to 7 become zero and the size is 8 even before Commit.
  if (FPosition > FSize) {
    std::memset(FMemory + FSize, 0, FPosition - FSize);
    FSize = FPosition;
  }
  return FMemory + FPosition;
}

void TMemoryStream::Commit(std::size_t count) {
  FPosition += count;
  if (FPosition > FSize) FSize = FPosition;
  if (FPopulate) FPopulate->WrittenTo(FPosition);
}

std::size_t TMemoryStream::Read(void* data, std::size_t count) {
  if (FPosition >= FSize) return 0;
  const std::size_t available = FSize - FPosition;
  const std::size_t n = count < available ? count : available;
  std::memcpy(data, FMemory + FPosition, n);
  FPosition += n;
  return n;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw std::out_of_range("TMemoryStream: negative size");
  const auto newSize = static_cast<std::size_t>(size);
  if (newSize == 0) {
    Clear();
    return;
  }
  Grow(newSize);
  if (newSize > FSize) std::memset(FMemory + FSize, 0, newSize - FSize);
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Clear() {
  Release();
  FSize = FCapacity = FPosition = 0;
}
