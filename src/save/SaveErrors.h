#pragma once
// The ways a save fails, one class each, every message "Cannot save PATH:
// REASON" with PATH the path the user chose. A save that went through a
// symbolic link names the file the link leads to as well, since that is the
// file that could not be written.

#include "platform/Exception.h"

#include <string>

class ESaveFailed : public Exception {
public:
  static constexpr char MessageStart[] = "Cannot save ";
  static constexpr char MessageBetween[] = ": ";
  static constexpr char ThroughLinkStart[] = " (the file its link leads to, ";
  static constexpr char ThroughLinkEnd[] = ")";

protected:
  // `written` is the file the save writes; empty or equal to `chosen` when no link led elsewhere.
  ESaveFailed(const std::string& chosen, const std::string& written, const std::string& reason);
};

// What the system said: no permission, a full disk, a folder that is not there.
class ESaveSystemError : public ESaveFailed {
public:
  ESaveSystemError(const std::string& chosen, const std::string& written, int error);
  int Error() const { return FError; }

private:
  int FError;
};

// The user stopped it from its progress box.
class ESaveStopped : public ESaveFailed {
public:
  static constexpr char Reason[] = "the save was stopped";
  explicit ESaveStopped(const std::string& chosen);
};

class ESaveTargetIsFolder : public ESaveFailed {
public:
  static constexpr char Reason[] = "it is a folder";
  ESaveTargetIsFolder(const std::string& chosen, const std::string& written);
};

// A device, a pipe or a socket: a rename over it would take its place.
class ESaveTargetNotRegular : public ESaveFailed {
public:
  static constexpr char Reason[] = "it is not a regular file";
  ESaveTargetNotRegular(const std::string& chosen, const std::string& written);
};

// The user (or the system) keeps the file from being written; a save would
// replace it all the same, since only the folder's permission guards a rename.
class ESaveTargetReadOnly : public ESaveFailed {
public:
  static constexpr char Reason[] = "the file is read-only";
  ESaveTargetReadOnly(const std::string& chosen, const std::string& written);
};

// Links that lead to each other, or more of them in a row than the system follows.
class ESaveLinkLoop : public ESaveFailed {
public:
  static constexpr char Reason[] = "its symbolic links lead round in a loop, or too far";
  explicit ESaveLinkLoop(const std::string& chosen);
};

// A link on the way that cannot be read, or leads nowhere that can be named.
class ESaveLinkUnreadable : public ESaveFailed {
public:
  static constexpr char ReasonStart[] = "the symbolic link ";
  static constexpr char ReasonBetween[] = " cannot be followed: ";
  ESaveLinkUnreadable(const std::string& chosen, const std::string& link, int error);
};
