#pragma once
// Bytes that several owners hold at once and none of them changes: a reply
// that the picture pane decodes from, on threads of its own, and that "Save
// reply as…" writes out, while the reply buffer they came from has long
// started on the next reply. The block is freed when its last holder lets
// go; the count is atomic, so holders may let go on any thread. Copies are
// cheap: a count and a view, never the bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

class TSharedBytes {
public:
  TSharedBytes() = default;
  // `bytes` must lie inside the block that `owner` keeps alive.
  TSharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
      : FOwner(std::move(owner)), FBytes(bytes) {}

  // A block of its own holding a copy of `bytes`.
  static TSharedBytes CopyOf(std::span<const std::uint8_t> bytes) {
    std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return TSharedBytes(block, {block.get(), bytes.size()});
  }

  // The bytes from `offset` on, in the same block.
  TSharedBytes From(std::size_t offset) const { return TSharedBytes(FOwner, FBytes.subspan(offset)); }

  std::span<const std::uint8_t> Span() const { return FBytes; }
  const std::uint8_t* Data() const { return FBytes.data(); }
  std::size_t Size() const { return FBytes.size(); }
  bool Empty() const { return FBytes.empty(); }

  // Which block holds the bytes, and how many hold it: lets a test tell a
  // shared block from a copy.
  const void* Block() const { return FOwner.get(); }
  long Holders() const { return FOwner.use_count(); }

private:
  std::shared_ptr<const void> FOwner;
  std::span<const std::uint8_t> FBytes;
};
