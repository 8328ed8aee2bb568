// The safe file writer: a complete file or none, the old target kept on any
// failure, and the system's reason in the message; what the user set on the
// file saved over (its mode, its owner, a link that leads to it) kept. Tests run as root, where
// folder permissions do not bite, so a read-only folder is a read-only
// tmpfs where mounting works; a full disk is a small tmpfs, or a file size
// limit where it does not.

#include "save/SafeFileWriter.h"
#include "save/SaveTarget.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// mkdtemp writes the name it chose over the X's, so the pattern has to be an array of its own and
// not a pointer to a literal.
std::string MakeFolder() {
  char pattern[] = "/tmp/safe-writer-XXXXXX";
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  return made ? made : "";
}

// A set, so that two listings compare equal whatever order readdir gives. A folder that cannot be
// opened counts as empty.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

// A file that is missing reads as empty, so a caller that must tell the two apart looks at Names
// as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // when the next line of a test runs.
  std::ofstream(path, std::ios::binary) << bytes;
}

void RemoveTree(const std::string& folder) {
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    // lstat looks at the entry itself, so a link to a folder is unlinked rather than entered, and
    // links that form a loop do no harm. Folders are emptied first, because rmdir takes only empty
    // ones.
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      RemoveTree(path);
    else
      ::unlink(path.c_str());
  }
  ::rmdir(folder.c_str());
}

// A tmpfs of a set size (and read-only if asked) over a fresh folder, gone with the object.
class TSmallFileSystem {
public:
  TSmallFileSystem(const char* options) : FFolder(MakeFolder()) {
    // Mounting needs privileges the tests may not have. When it fails the folder is an ordinary
    // one, and Mounted() lets each test choose another way or skip.
    FMounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~TSmallFileSystem() {
    // Unmounted first: the file system's contents vanish with it, even when it is read-only and
    // would refuse to delete them, and only the bare folder is left to remove.
    if (FMounted) ::umount(FFolder.c_str());
    RemoveTree(FFolder);
  }
  bool Mounted() const { return FMounted; }
  const std::string& Folder() const { return FFolder; }
  // A step of its own, so that a test can put the old file in place while writing still works. The
  // outcome goes into FMounted, so check Mounted() afterwards.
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
  // About 3.5 million bytes in all. The numbered lines make a chunk that is lost, repeated or out
  // of order show up in the comparison.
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
  // 2^20 leaves 4 when divided by 7, so character 1048575, the last of the first 2^20, has
  // remainder 3 and is a break: a pair is due right where a chunk of the held text would end.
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
    // The plain way to do the conversion, one character at a time with no chunks, serves as the
    // measure for the producer.
    for (char c : r.held) wanted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string got;
    const TByteProducer produce = ProduceCrLfText(r.held.data(), r.held.size());
    // The producer is asked again until it returns 0, its sign for the end. A call may fill less
    // than the buffer, so only the n bytes it reports are taken.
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
  // Where there is no target yet, this is empty before and after, and the comparison of names
  // shows that none was made.
  const std::string old = ReadFile(target);
  const std::string data(bytes, 'z');
  try {
    WriteFileSafely(target, ProduceBytes(data.data(), data.size()));
    // ADD_FAILURE records the failure without leaving the function, so the folder and the old
    // target are still checked below. An exception of another type is not caught and fails the
    // test by itself.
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
  // "plain" exists but is no folder, so the system refuses the path with another reason than for a
  // missing one.
  ExpectFailureLeavesNothing(folder, folder + "/plain/reply.txt", 10, std::strerror(ENOTDIR),
                             "a path under a regular file");
  RemoveTree(folder);
}

TEST(SafeFileWriter, ReadOnlyFolder) {
  TSmallFileSystem disk("size=1m");
  // Permission bits bind an ordinary user, who gets EACCES from a folder of mode 0555. They do not
  // bind root, for whom only a read-only file system will do, with EROFS. The mode is put back so
  // that the folder can be removed.
  if (geteuid() != 0) {
    ::chmod(disk.Folder().c_str(), 0555);
    ExpectFailureLeavesNothing(disk.Folder(), disk.Folder() + "/reply.txt", 10, std::strerror(EACCES), "no permission");
    ::chmod(disk.Folder().c_str(), 0755);
    return;
  }
  if (!disk.Mounted()) GTEST_SKIP() << "running as root without mount: no folder is read-only to us";
  // The old file has to be written before the remount, after which nothing can be.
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
    // A megabyte into 256 KB: the disk fills up in the middle of the writing, when part of the new
    // file is already there and has to be cleared away.
    ExpectFailureLeavesNothing(disk.Folder(), target, std::size_t{1} << 20, std::strerror(ENOSPC), "a full disk");
    return;
  }
  // Without mount: a file size limit, whose signal is ignored so that the write fails instead.
  const std::string folder = MakeFolder();
  const std::string target = folder + "/reply.txt";
  WriteFile(target, "the old reply");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Set before the limit is lowered: by default SIGXFSZ ends the process, while ignored it lets
  // the write return EFBIG.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, to 65536 bytes. Lowering the hard one as well could not be
  // undone without privileges.
  small.rlim_cur = 64 << 10;
  setrlimit(RLIMIT_FSIZE, &small);
  ExpectFailureLeavesNothing(folder, target, std::size_t{1} << 20, std::strerror(EFBIG), "a file size limit");
  // The limit holds for the whole process, so it is lifted as soon as the save is over, before
  // later tests write their files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  RemoveTree(folder);
}

TEST(SafeFileWriter, AStopLeavesNoFile) {
  const std::string folder = MakeFolder();
  TSaveProgress progress;
  // Set before the save begins, so the writer must notice it by itself. A stop is reported as
  // ESaveFailed like other failures, and leaves neither the target nor a temporary file.
  progress.Stop = true;
  const std::string data(100, 'q');
  EXPECT_THROW(WriteFileSafely(folder + "/reply.txt", ProduceBytes(data.data(), data.size()), &progress), ESaveFailed);
  EXPECT_TRUE(Names(folder).empty());
  RemoveTree(folder);
}

std::string LinkText(const std::string& path) {
  char text[4096];
  // readlink adds no closing zero, so the text is cut by the length returned. Anything that is not
  // a link gives an empty string.
  const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
  return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  // The mode of a link itself, not of what it leads to. A missing path gives 0, which passes for
  // no kind of file in the S_IS tests.
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Every file name in `folder` and the folders under it, as paths relative to it.
std::set<std::string> NamesBelow(const std::string& folder, const std::string& prefix = "") {
  std::set<std::string> names;
  // `prefix` is empty or ends in a slash. ModeOf does not follow links, so a link to a folder is
  // listed but not entered, and the walk ends even where links lead back.
  for (const std::string& name : Names(folder + "/" + prefix)) {
    const std::string relative = prefix + name;
    names.insert(relative);
    if (S_ISDIR(ModeOf(folder + "/" + relative)))
      for (const std::string& below : NamesBelow(folder, relative + "/")) names.insert(below);
  }
  return names;
}

// A producer that looks, at its first call (the temporary file made and
// nothing written yet), for a temporary file in `folder`.
TByteProducer WatchingProducer(const std::string& bytes, const std::string& folder, std::string& temporarySeen) {
  const TByteProducer inner = ProduceBytes(bytes.data(), bytes.size());
  // `first` is the lambda's own state, hence mutable. `temporarySeen` is held by reference and has
  // to outlive the producer; it stays as it was if no name with ".part-" is found.
  return [inner, folder, &temporarySeen, first = true](char* buffer, std::size_t capacity) mutable {
    if (first) {
      for (const std::string& name : Names(folder))
        if (name.find(".part-") != std::string::npos) temporarySeen = name;
      first = false;
    }
    return inner(buffer, capacity);
  };
}

// Each row makes a target in a fresh folder (with a folder "other" beside
// it) and saves over it: the new bytes land in `written`, with `mode`; a
// link at `link` keeps leading where it led; the temporary file was made in
// `temporaryIn`; nothing else stays anywhere.
TEST(SafeFileWriter, SavingOverKeepsWhatTheUserSet) {
  struct Row {
    const char* why;
    std::function<void(const std::string& folder)> make;
    // `chosen` is the path handed to the writer, `written` the file where the bytes must land.
    // They differ when `chosen` is a link.
    std::string chosen, written;
    mode_t umask, mode;
    std::string link, temporaryIn;
  };
  const auto file = [](const char* name, mode_t mode) {
    return [name, mode](const std::string& folder) {
      // The mode is set by chmod after the file is made, since the umask would take bits from a
      // mode given at creation.
      WriteFile(folder + "/" + name, "old");
      ::chmod((folder + "/" + name).c_str(), mode);
    };
  };
  const auto linked = [file](const char* name, const char* text, mode_t mode) {
    return [=](const std::string& folder) {
      // Both files are made, in the folder and in "other", so that a link to either finds one with
      // the same mode.
      file("notes.txt", mode)(folder);
      file("other/notes.txt", mode)(folder);
      // A text that starts with a slash is moved under the fresh folder, whose name is known only
      // now: "/notes.txt" becomes the folder's path followed by "/notes.txt".
      const std::string absolute = text[0] == '/' ? folder + text : text;
      ASSERT_EQ(::symlink(absolute.c_str(), (folder + "/" + name).c_str()), 0);
    };
  };
  // 255 bytes is the most an entry's name may have, so a temporary name made by adding to the
  // target's would be refused. The string must also outlive the rows, whose lambda holds only a
  // pointer to it.
  const std::string longName(255, 'n');
  // The umask counts for new files only: 0666 less 027 gives 0640, and the missing end of a
  // dangling link gets 0666 less 022, 0644. An existing 0640 stays so even under 077, and 04755
  // becomes 0755.
  const Row rows[] = {
      {"a private file stays private", file("notes.txt", 0600), "notes.txt", "notes.txt", 022, 0600, "", "."},
      {"a file its group may read keeps that", file("notes.txt", 0640), "notes.txt", "notes.txt", 077, 0640, "", "."},
      {"a new file gets 0666 less the umask", [](const std::string&) {}, "new.txt", "new.txt", 027, 0640, "", "."},
      {"set-user-ID does not pass to new contents", file("tool", 04755), "tool", "tool", 022, 0755, "", "."},
      {"a relative link stays, its file written", linked("link", "notes.txt", 0600), "link", "notes.txt", 022, 0600,
       "link", "."},
      {"an absolute link likewise", linked("link", "/notes.txt", 0640), "link", "notes.txt", 022, 0640, "link", "."},
      {"a link into another folder: the temporary file goes there", linked("link", "other/notes.txt", 0600), "link",
       "other/notes.txt", 022, 0600, "link", "other"},
      {"a link in another folder leading back", linked("other/back", "../notes.txt", 0600), "other/back",
       "notes.txt", 022, 0600, "other/back", "."},
      {"a dangling link gets the file it names", linked("link", "missing.txt", 0600), "link", "missing.txt", 022,
       0644, "link", "."},
      {"links in a row lead to the file",
       [linked](const std::string& folder) {
         linked("second", "notes.txt", 0600)(folder);
         ASSERT_EQ(::symlink("second", (folder + "/first").c_str()), 0);
       },
       "first", "notes.txt", 022, 0600, "first", "."},
      {"a name as long as a folder entry allows", file(longName.c_str(), 0600), longName, longName, 022, 0600, "",
       "."},
  };
  const std::string bytes = "the new reply";
  for (const Row& r : rows) {
    const std::string folder = MakeFolder();
    ::mkdir((folder + "/other").c_str(), 0755);
    r.make(folder);
    const std::string linkBefore = r.link.empty() ? std::string() : LinkText(folder + "/" + r.link);
    // The umask belongs to the whole process, so it is changed only around the save; the files and
    // folders were made before, under the usual one.
    const mode_t savedMask = ::umask(r.umask);
    std::string temporarySeen;
    WriteFileSafely(folder + "/" + r.chosen, WatchingProducer(bytes, folder + "/" + r.temporaryIn, temporarySeen));
    ::umask(savedMask);
    EXPECT_EQ(ReadFile(folder + "/" + r.written), bytes) << r.why;
    EXPECT_TRUE(S_ISREG(ModeOf(folder + "/" + r.written))) << r.why;
    // The mask drops the file's type and keeps the set-user-ID bits, so one that came through
    // would be seen.
    EXPECT_EQ(ModeOf(folder + "/" + r.written) & 07777, r.mode) << r.why;
    if (!r.link.empty()) {
      EXPECT_TRUE(S_ISLNK(ModeOf(folder + "/" + r.link))) << r.why;
      EXPECT_EQ(LinkText(folder + "/" + r.link), linkBefore) << r.why;
    }
    // A rename cannot cross file systems, so the temporary file belongs beside the file written
    // and not beside the link that leads there. It stays unseen if it was made elsewhere.
    EXPECT_FALSE(temporarySeen.empty()) << r.why << ": the temporary file is made in " << r.temporaryIn;
    for (const std::string& name : NamesBelow(folder))
      EXPECT_EQ(name.find(".part-"), std::string::npos) << r.why << ": " << name << " stayed";
    RemoveTree(folder);
  }
}

template <class TKind>
bool IsKind(const ESaveFailed& failure) {
  // Turns a type into a plain function, so that a table row can hold the kind it expects. The
  // failure must come by reference: a copy would be cut down to ESaveFailed, and the cast would
  // find nothing.
  return dynamic_cast<const TKind*>(&failure) != nullptr;
}

// Targets a save refuses: each its own kind of failure with its reason, the
// folder left as it was, and whatever was there untouched.
TEST(SafeFileWriter, TargetsItRefuses) {
  struct Row {
    const char* why;
    std::function<void(const std::string& folder)> make;
    std::string chosen;
    bool (*kind)(const ESaveFailed&);
    std::string reason;
  };
  const auto link = [](const char* name, const char* text) {
    return [=](const std::string& folder) { ASSERT_EQ(::symlink(text, (folder + "/" + name).c_str()), 0); };
  };
  const Row rows[] = {
      {"a read-only file: its bits say keep it, even to the superuser",
       [](const std::string& folder) {
         WriteFile(folder + "/notes.txt", "old");
         ::chmod((folder + "/notes.txt").c_str(), 0444);
       },
       "notes.txt", &IsKind<ESaveTargetReadOnly>, ESaveTargetReadOnly::Reason},
      {"a folder", [](const std::string& folder) { ::mkdir((folder + "/sub").c_str(), 0755); }, "sub",
       &IsKind<ESaveTargetIsFolder>, ESaveTargetIsFolder::Reason},
      {"a link to a folder",
       [link](const std::string& folder) {
         ::mkdir((folder + "/sub").c_str(), 0755);
         link("link", "sub")(folder);
       },
       "link", &IsKind<ESaveTargetIsFolder>, ESaveTargetIsFolder::Reason},
      {"a pipe: a rename would put a file in its place",
       [](const std::string& folder) { ::mkfifo((folder + "/pipe").c_str(), 0644); }, "pipe",
       &IsKind<ESaveTargetNotRegular>, ESaveTargetNotRegular::Reason},
      {"a link to itself", link("self", "self"), "self", &IsKind<ESaveLinkLoop>, ESaveLinkLoop::Reason},
      {"two links leading to each other",
       [link](const std::string& folder) {
         link("a", "b")(folder);
         link("b", "a")(folder);
       },
       "a", &IsKind<ESaveLinkLoop>, ESaveLinkLoop::Reason},
      {"more links in a row than the system follows",
       [link](const std::string& folder) {
         // One link more than may be followed, with a real file at the end, so only the count can
         // be the reason to refuse. With a limit of 3 these are l0 to l3, and the file is l4.
         for (int i = 0; i < MaxLinksFollowed + 1; ++i)
           link(("l" + std::to_string(i)).c_str(), ("l" + std::to_string(i + 1)).c_str())(folder);
         WriteFile(folder + "/l" + std::to_string(MaxLinksFollowed + 1), "old");
       },
       "l0", &IsKind<ESaveLinkLoop>, ESaveLinkLoop::Reason},
      {"a loop among the folders on the way", link("loop", "loop"), "loop/notes.txt", &IsKind<ESaveLinkLoop>,
       ESaveLinkLoop::Reason},
      {"a link into a folder that is not there: named with the system's reason", link("link", "gone/notes.txt"),
       "link", &IsKind<ESaveSystemError>,
       std::string("/gone/notes.txt") + ESaveFailed::ThroughLinkEnd + ESaveFailed::MessageBetween + std::strerror(ENOENT)},
  };
  for (const Row& r : rows) {
    const std::string folder = MakeFolder();
    r.make(folder);
    const std::set<std::string> before = Names(folder);
    const std::string data = "new";
    try {
      WriteFileSafely(folder + "/" + r.chosen, ProduceBytes(data.data(), data.size()));
      ADD_FAILURE() << r.why << ": saved";
    } catch (const ESaveFailed& failure) {
      EXPECT_TRUE(r.kind(failure)) << r.why << ": " << failure.Message();
      // rfind from position 0 can match only at the start, so this asks that the message begin
      // with the path the user chose, not with the place a link leads to.
      EXPECT_EQ(failure.Message().rfind(ESaveFailed::MessageStart + folder + "/" + r.chosen, 0), 0u) << r.why;
      EXPECT_NE(failure.Message().find(r.reason), std::string::npos) << r.why << ": " << failure.Message();
    }
    EXPECT_EQ(Names(folder), before) << r.why;
    if (r.chosen == "notes.txt") {
      EXPECT_EQ(ReadFile(folder + "/notes.txt"), "old") << r.why;
    }
    RemoveTree(folder);
  }
}

// The superuser keeps a file's owner and group; anyone else keeps the group
// where they belong to it, and where they do not, that group's bits fall to
// what everyone else had, so a file never opens wider than it was.
TEST(SafeFileWriter, OwnerAndGroupKeptWhereTheSystemLets) {
  if (geteuid() != 0) GTEST_SKIP() << "handing files to others needs the superuser";
  // chown takes bare numbers, so neither the user nor the group has to exist on the system.
  constexpr uid_t SomeUser = 4321;
  constexpr gid_t SomeGroup = 4322;
  constexpr uid_t Nobody = 65534;
  const std::string folder = MakeFolder();
  const std::string target = folder + "/notes.txt";
  WriteFile(target, "old");
  ASSERT_EQ(::chown(target.c_str(), SomeUser, SomeGroup), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string bytes = "new";
  WriteFileSafely(target, ProduceBytes(bytes.data(), bytes.size()));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, SomeUser);
  EXPECT_EQ(status.st_gid, SomeGroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // The same file, now Nobody's with a group Nobody is not in, saved by Nobody.
  ASSERT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::chown(target.c_str(), Nobody, SomeGroup), 0);
  // The folder and the file are both Nobody's now, so Nobody may make a file there and replace the
  // old one; only the group is out of reach.
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  // Giving up the superuser's identity cannot be undone, so a child process does it and the tests
  // go on as before.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child tells its result by exit code: 0 saved, 1 the identity was not given up, 2 the
    // save threw. It leaves through _exit, so it neither runs the remaining tests nor prints the
    // parent's buffered output a second time.
    int code = 1;
    // The user goes last: once setuid has succeeded, the process may no longer change its groups.
    if (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0) {
      try {
        WriteFileSafely(target, ProduceBytes(bytes.data(), bytes.size()));
        code = 0;
      } catch (...) {
        code = 2;
      }
    }
    ::_exit(code);
  }
  int result = 0;
  ASSERT_EQ(::waitpid(child, &result, 0), child);
  ASSERT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << "the unprivileged save failed";
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, Nobody);
  EXPECT_EQ(status.st_gid, Nobody);
  // The old mode was 0664. The new file's group is Nobody's own, so its bits fall from 6 to the 4
  // that everyone else had, giving 0644.
  EXPECT_EQ(status.st_mode & 07777, 0644u) << "the group's write bit went with the group";
  RemoveTree(folder);
}

}  // namespace
