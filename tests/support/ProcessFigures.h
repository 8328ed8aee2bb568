#pragma once
// What a test can read of its own process: resident memory now and at its
// peak, and the open descriptors. Linux only (/proc/self).

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace ProcessFigures {

// A "Vm…:" line of /proc/self/status, in KiB; -1 when it is missing.
inline long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      long value = -1;
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

inline long ResidentKiB() { return StatusKiB("VmRSS:"); }
inline long PeakResidentKiB() { return StatusKiB("VmHWM:"); }

// Starts a new peak at the current resident size (clear_refs "5", Linux 4.0
// and later). False when the kernel refused; the peak then counts from the
// process's start.
inline bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The open descriptors; without the event descriptors (eventfd) when
// `withEvents` is false, since a thread pool keeps one per idle thread.
inline std::size_t OpenDescriptors(bool withEvents = true) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (withEvents || target != "anon_inode:[eventfd]") ++count;
  }
  return count;
}

}  // namespace ProcessFigures
