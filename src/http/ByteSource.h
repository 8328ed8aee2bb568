#pragma once
// Where reply bytes come from: a socket connection, or a memory buffer (for
// tests and fuzzing), read through the same reply reader.

#include <cstddef>
#include <string_view>

class TByteSource {
public:
  virtual ~TByteSource() = default;
  // Waits for data and receives up to `capacity` bytes into `target`; 0 means
  // the peer closed. `waitMilliseconds` < 0 waits without limit; otherwise a
  // wait that runs out raises EIdReadTimeout. Other failures raise too.
  virtual std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) = 0;
};

// Hands out a fixed text, then reports a close.
class TMemoryByteSource : public TByteSource {
public:
  explicit TMemoryByteSource(std::string_view bytes) : FBytes(bytes) {}
  std::size_t Receive(char* target, std::size_t capacity, int waitMilliseconds) override;

private:
  std::string_view FBytes;
};
