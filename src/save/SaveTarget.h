#pragma once
// Where a save writes. The path the user chose may be a symbolic link (or a
// chain of them): the save writes the file the link leads to and leaves the
// link a link, as Qt's QSaveFile, vim and Emacs do; a dangling link gets the
// file it names. What is there now decides the new file's permissions and
// owner, and some targets are refused before a byte is written: a folder, a
// device or pipe (a rename would put a file in its place), a read-only file.
// Plain C++ over POSIX; any thread.

#include <sys/stat.h>

#include <optional>
#include <string>

// Linux's own limit on links followed while resolving one path (MAXSYMLINKS).
inline constexpr int MaxLinksFollowed = 40;

struct TSaveTarget {
  std::string Chosen;   // as the user gave it, for messages
  std::string Written;  // the file written: Chosen with its links followed
  // The file at Written now, whose mode and owner the new one keeps; none for a new file.
  std::optional<struct stat> Existing;
};

// Raises ESaveLinkLoop, ESaveLinkUnreadable, ESaveTargetIsFolder,
// ESaveTargetNotRegular, ESaveTargetReadOnly or ESaveSystemError.
TSaveTarget ResolveSaveTarget(const std::string& chosen);

// The folder that holds `path` as written ("." for a bare name), where the
// temporary file goes and whose entry the rename changes.
std::string FolderOf(const std::string& path);
