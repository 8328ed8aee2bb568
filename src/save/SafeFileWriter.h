#pragma once
// Writes a file so that the target is either what it was or complete: the
// bytes go into a temporary file beside the target (same folder, so the same
// file system), which is flushed to the disk (fsync) and only then renamed
// over the target, and the folder is flushed so the rename lasts. Any
// failure (no permission, a full disk, a folder that vanished, a stop asked
// for) removes the temporary file, leaves an existing target as it was and
// raises one of the ESaveFailed kinds (SaveErrors.h).
//
// What the user set stays (SaveTarget.h): a symbolic link stays a link and
// the file it leads to is written, with the temporary file beside that file;
// a file saved over keeps its permissions, and its owner and group where the
// system lets us. A new file gets the usual permissions (0666 less the
// umask). Plain C++ over POSIX; any thread.

#include "save/SaveErrors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Fills up to `capacity` bytes of `buffer` with the file's next bytes and
// returns how many; 0 ends the file.
using TByteProducer = std::function<std::size_t(char* buffer, std::size_t capacity)>;

struct TSaveProgress {
  std::atomic<std::uint64_t> Written{0};
  std::atomic<bool> Stop{false};  // set by another thread to give up
};

void WriteFileSafely(const std::string& target, const TByteProducer& produce, TSaveProgress* progress = nullptr);
// Bytes held in memory, written straight from there.
void WriteFileSafely(const std::string& target, std::span<const std::uint8_t> bytes, TSaveProgress* progress = nullptr);

// A producer over bytes held in memory, as they are.
TByteProducer ProduceBytes(const char* data, std::size_t size);
// A producer over a text view's held text (LF breaks), giving each break as
// `lineBreak` (platform/textview/HeldText.h).
TByteProducer ProduceHeldText(const char* data, std::size_t size, std::string_view lineBreak);
// The text pane's text as it is saved, with the pane's CR LF breaks.
TByteProducer ProduceCrLfText(const char* data, std::size_t size);
