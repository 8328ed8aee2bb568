// Saving a large reply against `cp` and `sync` of the same bytes, side by
// side in one run: rounds alternate between the two, so both meet the same
// disk and the same load. The reply is in memory as the window holds it; the
// copy's source is a file already in the page cache, so cp reads no disk.
// Each output is removed before its round (outside the clock), so both
// write a new file; `sync FILE` flushes that file alone, as the save's fsync
// does. Resident memory comes from /proc/self/status.
//
// Usage: save_bench [MiB] [rounds]   (default 1024 5); files go to $TMPDIR or /tmp.
// Pin it for steady figures: taskset -c 6 save_bench (cp inherits the pin).
#include "ProcessFigures.h"
#include "save/SafeFileWriter.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr unsigned long Ext4Magic = 0xEF53;
constexpr unsigned long TmpfsMagic = 0x01021994;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string FileSystemOf(const std::string& folder) {
  struct statfs about {};
  if (::statfs(folder.c_str(), &about) != 0) return "unknown";
  const auto magic = static_cast<unsigned long>(about.f_type);
  if (magic == Ext4Magic) return "ext4";
  if (magic == TmpfsMagic) return "tmpfs";
  char hex[32];
  std::snprintf(hex, sizeof hex, "type 0x%lx", magic);
  return hex;
}

// Bytes that no file system can store as holes or compress away.
std::vector<std::uint8_t> MakeReply(std::size_t bytes) {
  std::vector<std::uint8_t> reply(bytes);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t at = 0; at + 8 <= bytes; at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(reply.data() + at, &state, 8);
  }
  return reply;
}

double Shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Seconds(Clock::now() - start);
}

void Remove(const std::string& path) {
  ::unlink(path.c_str());
  Shell("sync -f " + path.substr(0, path.rfind('/')));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string source = folder + "/save_bench_source";
  const std::string saved = folder + "/save_bench_saved";
  const std::string copied = folder + "/save_bench_copied";

  const std::vector<std::uint8_t> reply = MakeReply(mib * MiB);
  WriteFileSafely(source, reply);
  std::printf("%zu MiB to %s (%s), %d rounds each, alternating\n", mib, folder.c_str(), FileSystemOf(folder).c_str(),
              rounds);
  const long residentBefore = ProcessFigures::ResidentKiB();
  ProcessFigures::ResetPeakResident();

  std::vector<double> saves, copies;
  for (int round = 0; round < rounds; ++round) {
    Remove(saved);
    const auto start = Clock::now();
    WriteFileSafely(saved, reply);
    saves.push_back(Seconds(Clock::now() - start));
    Remove(copied);
    copies.push_back(Shell("cp " + source + " " + copied + " && sync " + copied));
    std::printf("round %d: save %.3f s, cp + sync %.3f s\n", round + 1, saves.back(), copies.back());
  }
  const long peakDuringSaves = ProcessFigures::PeakResidentKiB();
  const double save = Median(saves), copy = Median(copies);
  std::printf("median: save %.3f s (%.0f MiB/s), cp + sync %.3f s (%.0f MiB/s), ratio save / (cp + sync) %.3f\n",
              save, static_cast<double>(mib) / save, copy, static_cast<double>(mib) / copy, save / copy);
  std::printf("resident: %ld KiB with the reply held, peak %ld KiB during the rounds\n", residentBefore,
              peakDuringSaves);
  for (const std::string& path : {source, saved, copied}) ::unlink(path.c_str());
  return 0;
}
