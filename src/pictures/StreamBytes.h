#pragma once
// What a picture reader reads of a stream: every byte from its position to
// its end. The reply buffer's bytes lie in one block, so this is a view, not
// a copy; the position moves to the end, as a load that consumed them would.
// A reader that keeps the bytes past the load shares the stream's block
// instead (ShareRemainingBytes): no copy either, however large the reply.

#include "platform/TMemoryStream.h"
#include "platform/TSharedBytes.h"

#include <cstdint>
#include <span>

inline std::span<const std::uint8_t> TakeRemainingBytes(TMemoryStream& stream) {
  const std::int64_t position = stream.Position();
  const std::int64_t size = stream.Size();
  if (position >= size) return {};
  const auto* first = reinterpret_cast<const std::uint8_t*>(stream.Memory()) + position;
  stream.SetPosition(size);
  return {first, static_cast<std::size_t>(size - position)};
}

inline TSharedBytes ShareRemainingBytes(TMemoryStream& stream) {
  const std::int64_t position = stream.Position();
  const std::int64_t size = stream.Size();
  if (position >= size) return {};
  stream.SetPosition(size);
  return stream.Share().From(static_cast<std::size_t>(position));
}
