/*
 * Copies from the front of a view and shortens it; an emptied view yields 0.
 */
#include "http/ByteSource.h"

#include <algorithm>
#include <cstring>

std::size_t TMemoryByteSource::Receive(char* target, std::size_t capacity, int) {
  const std::size_t n = std::min(capacity, FBytes.size());
  if (n > 0) std::memcpy(target, FBytes.data(), n);
  FBytes.remove_prefix(n);
  return n;
}
