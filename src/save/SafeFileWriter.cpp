#include "save/SafeFileWriter.h"

#include "platform/textview/HeldText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

namespace {

constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
constexpr char TemporarySuffix[] = ".part-";
constexpr int NameAttempts = 16;
constexpr mode_t NewFileMode = 0666;  // less the umask, as any new file

std::string Reason(int error) { return std::system_category().message(error); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Closes and removes the temporary file unless the rename took it.
class TTemporaryFile {
public:
  TTemporaryFile(const std::string& target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
      char tag[17];
      std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
      FPath = target + TemporarySuffix + tag;
      FDescriptor = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
      if (FDescriptor >= 0 || errno != EEXIST) break;
    }
    if (FDescriptor < 0) {
      const int error = errno;
      FPath.clear();
      throw ESaveFailed(target, Reason(error));
    }
  }
  ~TTemporaryFile() {
    if (FDescriptor >= 0) ::close(FDescriptor);
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Descriptor() const { return FDescriptor; }
  const std::string& Path() const { return FPath; }
  // Closing reports a write the file system deferred (NFS, a full quota).
  int Close() {
    const int result = ::close(FDescriptor);
    FDescriptor = -1;
    return result;
  }
  void Kept() { FPath.clear(); }

private:
  std::string FPath;
  int FDescriptor = -1;
};

}  // namespace

ESaveFailed::ESaveFailed(const std::string& path, const std::string& reason)
    : Exception(std::string(MessageStart) + path + MessageBetween + reason) {}

void WriteFileSafely(const std::string& target, const TByteProducer& produce, TSaveProgress* progress) {
  TTemporaryFile temporary(target);
  const std::unique_ptr<char[]> chunk(new char[ChunkBytes]);
  for (;;) {
    if (progress && progress->Stop.load()) throw ESaveFailed(target, ESaveFailed::StoppedReason);
    const std::size_t filled = produce(chunk.get(), ChunkBytes);
    if (filled == 0) break;
    for (std::size_t done = 0; done < filled;) {
      const ssize_t wrote = ::write(temporary.Descriptor(), chunk.get() + done, filled - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw ESaveFailed(target, Reason(errno));
      }
      done += static_cast<std::size_t>(wrote);
      if (progress) progress->Written += static_cast<std::uint64_t>(wrote);
    }
  }
  if (::fsync(temporary.Descriptor()) != 0) throw ESaveFailed(target, Reason(errno));
  if (temporary.Close() != 0) throw ESaveFailed(target, Reason(errno));
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) throw ESaveFailed(target, Reason(errno));
  temporary.Kept();
  // The rename is in the folder; flushing it keeps the new name over a crash.
  // The file is complete either way, so a folder that cannot be flushed is no failure.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

TByteProducer ProduceBytes(const char* data, std::size_t size) {
  return [data, size, at = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
    const std::size_t n = std::min(capacity, size - at);
    std::memcpy(buffer, data + at, n);
    at += n;
    return n;
  };
}

TByteProducer ProduceHeldText(const char* data, std::size_t size, std::string_view lineBreak) {
  return [reader = THeldTextReader(data, size, lineBreak)](char* buffer, std::size_t capacity) mutable {
    std::size_t filled = 0;
    // Pieces until the buffer is full; a break that would not fit waits for the next call.
    while (filled < capacity) {
      const std::string_view piece = reader.Next(capacity - filled);
      if (piece.empty()) break;
      std::memcpy(buffer + filled, piece.data(), piece.size());
      filled += piece.size();
    }
    return filled;
  };
}

TByteProducer ProduceCrLfText(const char* data, std::size_t size) { return ProduceHeldText(data, size, PaneLineBreak); }
