// The safe file writer: a complete file or none, the old target kept on any
// failure, and the system's reason in the message. Tests run as root, where
// folder permissions do not bite, so a read-only folder is a read-only
// tmpfs where mounting works; a full disk is a small tmpfs, or a file size
// limit where it does not.

#include "save/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string MakeFolder() {
  char pattern[] = "/tmp/safe-writer-XXXXXX";
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  return made ? made : "";
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void RemoveTree(const std::string& folder) {
  for (const std::string& name : Names(folder)) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

// A tmpfs of a set size (and read-only if asked) over a fresh folder, gone with the object.
class TSmallFileSystem {
public:
  TSmallFileSystem(const char* options) : FFolder(MakeFolder()) {
    FMounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~TSmallFileSystem() {
    if (FMounted) ::umount(FFolder.c_str());
    RemoveTree(FFolder);
  }
  bool Mounted() const { return FMounted; }
  const std::string& Folder() const { return FFolder; }
  void MakeReadOnly() { FMounted = FMounted && ::mount("tmpfs", FFolder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
  std::string FFolder;
  bool FMounted = false;
};

TEST(SafeFileWriter, WritesTheBytesAndReplacesTheTarget) {
  const std::string folder = MakeFolder();
  const std::string target = folder + "/reply.txt";
  WriteFile(target, "old contents");
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += "line " + std::to_string(i) + "\n";  // over a chunk of a megabyte
  WriteFileSafely(target, ProduceBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(ReadFile(target), bytes);
  EXPECT_EQ(Names(folder), std::set<std::string>{"reply.txt"}) << "no temporary file stays";
  RemoveTree(folder);
}

TEST(SafeFileWriter, CrLfProducerGivesEachBreakAsAPair) {
  struct Row {
    std::string held;
    const char* why;
  };
  std::string longLines;
  // Breaks at every place around the producer's chunk edge.
  for (int i = 0; i < (1 << 20) + 9; ++i) longLines += (i % 7 == 3) ? '\n' : 'x';
  const Row rows[] = {
      {"", "nothing"},
      {"\n", "a break alone"},
      {"a\n\nb\n", "breaks in a row and at the end"},
      {longLines, "over a chunk"},
  };
  for (const Row& r : rows) {
    std::string wanted;
    for (char c : r.held) wanted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string got;
    const TByteProducer produce = ProduceCrLfText(r.held.data(), r.held.size());
    std::string buffer(1 << 20, '\0');
    while (const std::size_t n = produce(buffer.data(), buffer.size())) got.append(buffer, 0, n);
    EXPECT_EQ(got, wanted) << r.why;
  }
}

// Each failure: ESaveFailed naming the system's reason, the old target as
// it was, nothing else left in the folder.
void ExpectFailureLeavesNothing(const std::string& folder, const std::string& target, std::size_t bytes,
                                const std::string& reason, const char* why) {
  const std::set<std::string> before = Names(folder);
  const std::string old = ReadFile(target);
  const std::string data(bytes, 'z');
  try {
    WriteFileSafely(target, ProduceBytes(data.data(), data.size()));
    ADD_FAILURE() << why << ": no failure";
  } catch (const ESaveFailed& failure) {
    EXPECT_NE(failure.Message().find(reason), std::string::npos) << why << ": " << failure.Message();
    EXPECT_NE(failure.Message().find(target), std::string::npos) << why;
  }
  EXPECT_EQ(Names(folder), before) << why;
  EXPECT_EQ(ReadFile(target), old) << why;
}

TEST(SafeFileWriter, FailuresLeaveNothingBehind) {
  const std::string folder = MakeFolder();
  ExpectFailureLeavesNothing(folder, folder + "/gone/reply.txt", 10, std::strerror(ENOENT), "a folder that vanished");
  WriteFile(folder + "/plain", "x");
  ExpectFailureLeavesNothing(folder, folder + "/plain/reply.txt", 10, std::strerror(ENOTDIR),
                             "a path under a regular file");
  RemoveTree(folder);
}

TEST(SafeFileWriter, ReadOnlyFolder) {
  TSmallFileSystem disk("size=1m");
  if (geteuid() != 0) {
    ::chmod(disk.Folder().c_str(), 0555);
    ExpectFailureLeavesNothing(disk.Folder(), disk.Folder() + "/reply.txt", 10, std::strerror(EACCES), "no permission");
    ::chmod(disk.Folder().c_str(), 0755);
    return;
  }
  if (!disk.Mounted()) GTEST_SKIP() << "running as root without mount: no folder is read-only to us";
  WriteFile(disk.Folder() + "/reply.txt", "old");
  disk.MakeReadOnly();
  ASSERT_TRUE(disk.Mounted());
  ExpectFailureLeavesNothing(disk.Folder(), disk.Folder() + "/reply.txt", 10, std::strerror(EROFS),
                             "a read-only file system");
}

TEST(SafeFileWriter, FullDiskKeepsTheOldTarget) {
  TSmallFileSystem disk("size=256k");
  if (disk.Mounted()) {
    const std::string target = disk.Folder() + "/reply.txt";
    WriteFile(target, "the old reply");
    ExpectFailureLeavesNothing(disk.Folder(), target, std::size_t{1} << 20, std::strerror(ENOSPC), "a full disk");
    return;
  }
  // Without mount: a file size limit, whose signal is ignored so that the write fails instead.
  const std::string folder = MakeFolder();
  const std::string target = folder + "/reply.txt";
  WriteFile(target, "the old reply");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 << 10;
  setrlimit(RLIMIT_FSIZE, &small);
  ExpectFailureLeavesNothing(folder, target, std::size_t{1} << 20, std::strerror(EFBIG), "a file size limit");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  RemoveTree(folder);
}

TEST(SafeFileWriter, AStopLeavesNoFile) {
  const std::string folder = MakeFolder();
  TSaveProgress progress;
  progress.Stop = true;
  const std::string data(100, 'q');
  EXPECT_THROW(WriteFileSafely(folder + "/reply.txt", ProduceBytes(data.data(), data.size()), &progress), ESaveFailed);
  EXPECT_TRUE(Names(folder).empty());
  RemoveTree(folder);
}

}  // namespace
