#include "save/SaveTarget.h"

#include "save/SaveErrors.h"

#include <unistd.h>

#include <cerrno>

namespace {

// A link's text longer than this is refused (PATH_MAX on Linux).
constexpr std::size_t MaxLinkText = 4096;

// The text of the link at `path`, or the failure's errno.
std::string ReadLink(const std::string& chosen, const std::string& path) {
  std::string text(MaxLinkText + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) throw ESaveLinkUnreadable(chosen, path, errno);
  if (static_cast<std::size_t>(length) > MaxLinkText) throw ESaveLinkUnreadable(chosen, path, ENAMETOOLONG);
  if (length == 0) throw ESaveLinkUnreadable(chosen, path, ENOENT);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// A relative link leads from the folder that holds it, wherever that is.
std::string LinkDestination(const std::string& link, const std::string& text) {
  if (text.front() == '/') return text;
  const std::size_t slash = link.rfind('/');
  return slash == std::string::npos ? text : link.substr(0, slash + 1) + text;
}

// No write permission is read-only, and so is a file with no write bit for
// anyone, even to the superuser, who may write anything: the bits say what
// the user wants. A read-only file system is the system's own failure.
bool ReadOnly(const std::string& path, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

TSaveTarget ResolveSaveTarget(const std::string& chosen) {
  TSaveTarget target{chosen, chosen, std::nullopt};
  for (int followed = 0;; ++followed) {
    struct stat status {};
    if (::lstat(target.Written.c_str(), &status) != 0) {
      const int error = errno;
      if (error == ENOENT) return target;  // a new file; a missing folder fails when the file is made
      if (error == ELOOP) throw ESaveLinkLoop(chosen);  // among the folders on the way
      throw ESaveSystemError(chosen, target.Written, error);
    }
    if (S_ISLNK(status.st_mode)) {
      if (followed == MaxLinksFollowed) throw ESaveLinkLoop(chosen);
      target.Written = LinkDestination(target.Written, ReadLink(chosen, target.Written));
      continue;
    }
    if (S_ISDIR(status.st_mode)) throw ESaveTargetIsFolder(chosen, target.Written);
    if (!S_ISREG(status.st_mode)) throw ESaveTargetNotRegular(chosen, target.Written);
    if (ReadOnly(target.Written, status)) throw ESaveTargetReadOnly(chosen, target.Written);
    target.Existing = status;
    return target;
  }
}
