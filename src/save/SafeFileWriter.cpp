#include "save/SafeFileWriter.h"

#include "platform/textview/HeldText.h"
#include "save/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

namespace {

// A producer fills this much at a time.
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
// Bytes held in memory go out in writes this large, straight from where they are.
constexpr std::size_t WriteSliceBytes = std::size_t{8} << 20;
// Every this many bytes written are handed to the disk at once instead of
// all at the fsync, so writing and the disk's work overlap; the window
// before is waited for and dropped from the page cache, so a large save
// neither piles up dirty pages nor pushes everything else out of the cache.
constexpr std::uint64_t WritebackWindowBytes = std::uint64_t{16} << 20;

constexpr char TemporarySuffix[] = ".part-";
constexpr std::size_t TemporaryTagLength = 16;
// The longest name a folder entry may have (NAME_MAX on Linux).
constexpr std::size_t MaxNameBytes = 255;
constexpr int NameAttempts = 16;
constexpr mode_t NewFileMode = 0666;  // less the umask, as any new file
// Only the owner, until the old file's mode is set: nobody reads a private file's new bytes meanwhile.
constexpr mode_t ReplacingFileMode = 0600;
// The permission bits a file saved over keeps. Set-user-ID and set-group-ID
// go, as they do when anyone but the superuser writes to such a file: a new
// program is not the one the bits were given to.
constexpr mode_t KeptModeBits = 0777;

// `written` with its name cut so that the suffix and tag still fit in a folder entry.
std::string TemporaryStem(const std::string& written) {
  const std::size_t nameStart = written.rfind('/') + 1;  // 0 without a slash
  const std::size_t room = MaxNameBytes - (sizeof TemporarySuffix - 1) - TemporaryTagLength;
  return written.substr(0, nameStart + std::min(room, written.size() - nameStart));
}

// Closes and removes the temporary file unless the rename took it.
class TTemporaryFile {
public:
  TTemporaryFile(const TSaveTarget& target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string stem = TemporaryStem(target.Written);
    const mode_t mode = target.Existing ? ReplacingFileMode : NewFileMode;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
      char tag[TemporaryTagLength + 1];
      std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
      FPath = stem + TemporarySuffix + tag;
      FDescriptor = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (FDescriptor >= 0 || errno != EEXIST) break;
    }
    if (FDescriptor < 0) {
      const int error = errno;
      FPath.clear();
      throw ESaveSystemError(target.Chosen, target.Written, error);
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

// One save: the target resolved, the temporary file beside it, the bytes
// appended, then Commit. Anything short of Commit leaves the target alone.
class TSafeWrite {
public:
  TSafeWrite(const std::string& chosen, TSaveProgress* progress)
      : FTarget(ResolveSaveTarget(chosen)), FTemporary(FTarget), FProgress(progress) {
    if (FTarget.Existing) KeepOwnerAndMode(*FTarget.Existing);
  }

  void CheckStop() const {
    if (FProgress && FProgress->Stop.load()) throw ESaveStopped(FTarget.Chosen);
  }

  void Append(const char* data, std::size_t size) {
    while (size > 0) {
      CheckStop();
      const ssize_t wrote = ::write(FTemporary.Descriptor(), data, std::min(size, WriteSliceBytes));
      if (wrote < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      const auto done = static_cast<std::size_t>(wrote);
      data += done;
      size -= done;
      FWritten += done;
      if (FProgress) FProgress->Written += done;
      HandFinishedWindowsToTheDisk();
    }
  }

  void Commit() {
    CheckStop();
    if (::fsync(FTemporary.Descriptor()) != 0) Fail(errno);
    if (FTemporary.Close() != 0) Fail(errno);
    if (::rename(FTemporary.Path().c_str(), FTarget.Written.c_str()) != 0) Fail(errno);
    FTemporary.Kept();
    // The rename is in the folder; flushing it keeps the new name over a crash.
    // The file is complete either way, so a folder that cannot be flushed is no failure.
    const int folder = ::open(FolderOf(FTarget.Written).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }

private:
  [[noreturn]] void Fail(int error) const { throw ESaveSystemError(FTarget.Chosen, FTarget.Written, error); }

  // Owner and group first: a change of owner clears the mode's special bits.
  void KeepOwnerAndMode(const struct stat& old) {
    const int descriptor = FTemporary.Descriptor();
    mode_t mode = old.st_mode & KeptModeBits;
    struct stat made {};
    if (::fstat(descriptor, &made) != 0) Fail(errno);
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
      // Only the superuser gives a file away; anyone may pass it to a group of their own.
      const bool groupKept = ::fchown(descriptor, old.st_uid, old.st_gid) == 0 ||
                             ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
      // The group cannot be kept: the group the file now has gets no more
      // than everyone else had, as vim does.
      if (!groupKept) mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
    }
    if (::fchmod(descriptor, mode) != 0) Fail(errno);
  }

  void HandFinishedWindowsToTheDisk() {
#ifdef __linux__
    while (FWritten - FWindowStart >= WritebackWindowBytes) {
      const int descriptor = FTemporary.Descriptor();
      const auto start = static_cast<off_t>(FWindowStart);
      const auto length = static_cast<off_t>(WritebackWindowBytes);
      // Hints only: the fsync at the end is what makes the bytes last, and it reports any failure.
      ::sync_file_range(descriptor, start, length, SYNC_FILE_RANGE_WRITE);
      if (FWindowStart >= WritebackWindowBytes) {
        const off_t before = start - length;
        ::sync_file_range(descriptor, before, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        ::posix_fadvise(descriptor, before, length, POSIX_FADV_DONTNEED);
      }
      FWindowStart += WritebackWindowBytes;
    }
#endif
  }

  TSaveTarget FTarget;
  TTemporaryFile FTemporary;
  TSaveProgress* FProgress;
  std::uint64_t FWritten = 0;
  std::uint64_t FWindowStart = 0;  // of the first window not yet handed to the disk
};

}  // namespace

void WriteFileSafely(const std::string& target, const TByteProducer& produce, TSaveProgress* progress) {
  TSafeWrite write(target, progress);
  const std::unique_ptr<char[]> chunk(new char[ChunkBytes]);
  for (;;) {
    write.CheckStop();
    const std::size_t filled = produce(chunk.get(), ChunkBytes);
    if (filled == 0) break;
    write.Append(chunk.get(), filled);
  }
  write.Commit();
}

void WriteFileSafely(const std::string& target, std::span<const std::uint8_t> bytes, TSaveProgress* progress) {
  TSafeWrite write(target, progress);
  write.Append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  write.Commit();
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
