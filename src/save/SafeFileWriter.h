#pragma once
// Writes a file so that the target is either what it was or complete: the
// bytes go into a temporary file beside the target (same folder, so the same
// file system), which is flushed to the disk (fsync) and only then renamed
// over the target, and the folder is flushed so the rename lasts. Any
// failure (no permission, a full disk, a folder that vanished, a stop asked
// for) removes the temporary file, leaves an existing target as it was and
// raises ESaveFailed with the system's reason. The temporary file is made
// with the usual permissions (0666 less the umask). A symbolic link at the
// target is replaced by the file, not followed. Plain C++ over POSIX; any
// thread.

#include "platform/Exception.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class ESaveFailed : public Exception {
public:
  ESaveFailed(const std::string& path, const std::string& reason);
  // "Cannot save PATH: REASON"
  static constexpr char MessageStart[] = "Cannot save ";
  static constexpr char MessageBetween[] = ": ";
  static constexpr char StoppedReason[] = "the save was stopped";
};

// Fills up to `capacity` bytes of `buffer` with the file's next bytes and
// returns how many; 0 ends the file.
using TByteProducer = std::function<std::size_t(char* buffer, std::size_t capacity)>;

struct TSaveProgress {
  std::atomic<std::uint64_t> Written{0};
  std::atomic<bool> Stop{false};  // set by another thread to give up
};

void WriteFileSafely(const std::string& target, const TByteProducer& produce, TSaveProgress* progress = nullptr);

// A producer over bytes held in memory, as they are.
TByteProducer ProduceBytes(const char* data, std::size_t size);
// A producer over a text view's held text (LF breaks), giving each break as
// `lineBreak` (platform/textview/HeldText.h).
TByteProducer ProduceHeldText(const char* data, std::size_t size, std::string_view lineBreak);
// The text pane's text as it is saved, with the pane's CR LF breaks.
TByteProducer ProduceCrLfText(const char* data, std::size_t size);
