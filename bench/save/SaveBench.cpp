// Saving a large reply against `cp` and `sync` of the same bytes, side by
// side in one run: rounds alternate between the three, so all meet the same
// disk and the same load.
//  - the save alone: WriteFileSafely over the bytes in memory;
//  - through the window: the reply delivered as the worker delivers it (a
//    GIF header that ends at once, so the rest is neither decoded nor shown
//    as text), then "Save reply as…" with the dialog answered at once, timed
//    from the call to the saver's end, on its thread with its progress box;
//  - `cp` of a file already in the page cache (it reads no disk), then `sync`.
// Each output is removed before its round (outside the clock), so both
// write a new file; `sync FILE` flushes that file alone, as the save's fsync
// does. Resident memory comes from /proc/self/status.
//
// Usage: save_bench [MiB] [rounds]   (default 1024 5); files go to $TMPDIR or /tmp.
// The window runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Pin it for steady figures: taskset -c 6 save_bench (cp inherits the pin).
#include "ProcessFigures.h"
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TMemoryStream.h"
#include "save/SafeFileWriter.h"
#include "save/TFileSaver.h"

#include <QCoreApplication>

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

// A GIF of a 1 x 1 screen whose first block is the trailer: a picture
// without frames, and the rest of the reply is passed over.
constexpr char EmptyGif[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";

// Bytes that no file system can store as holes or compress away, after the GIF.
std::vector<std::uint8_t> MakeReply(std::size_t bytes) {
  std::vector<std::uint8_t> reply(bytes);
  std::memcpy(reply.data(), EmptyGif, sizeof EmptyGif - 1);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t at = 16; at + 8 <= bytes; at += 8) {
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

// "Save reply as…" in the window, from the call to the saver's end; negative when it failed.
double SaveThroughTheWindow(TForm1& form, const std::string& path) {
  SetSaveFileChooser([&](QWidget*, const QString&, const QString&) { return QString::fromStdString(path); });
  bool ended = false, saved = false;
  form.Saver().OnFinished = [&](bool ok) { ended = true, saved = ok; };
  const auto start = Clock::now();
  form.SaveReplyAs();
  while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double took = Seconds(Clock::now() - start);
  form.Saver().OnFinished = nullptr;
  SetSaveFileChooser({});
  return saved ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string source = folder + "/save_bench_source";
  const std::string saved = folder + "/save_bench_saved";
  const std::string copied = folder + "/save_bench_copied";

  TApplication application(argc, argv);
  TForm1 form;
  const std::vector<std::uint8_t> reply = MakeReply(mib * MiB);
  {
    // The worker's reply buffer: the reply written into it, then lent to the
    // window, which keeps a share of its block.
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form.HandleReply(nullptr, stream);
  }
  WriteFileSafely(source, reply);
  std::printf("%zu MiB to %s (%s), %d rounds each, alternating\n", mib, folder.c_str(), FileSystemOf(folder).c_str(),
              rounds);
  const long residentBefore = ProcessFigures::ResidentKiB();
  ProcessFigures::ResetPeakResident();

  std::vector<double> saves, windowSaves, copies;
  for (int round = 0; round < rounds; ++round) {
    Remove(saved);
    const auto start = Clock::now();
    WriteFileSafely(saved, reply);
    saves.push_back(Seconds(Clock::now() - start));
    Remove(saved);
    windowSaves.push_back(SaveThroughTheWindow(form, saved));
    Remove(copied);
    copies.push_back(Shell("cp " + source + " " + copied + " && sync " + copied));
    std::printf("round %d: save %.3f s, through the window %.3f s, cp + sync %.3f s\n", round + 1, saves.back(),
                windowSaves.back(), copies.back());
  }
  const long peakDuringSaves = ProcessFigures::PeakResidentKiB();
  const double save = Median(saves), window = Median(windowSaves), copy = Median(copies);
  const auto rate = [mib](double seconds) { return static_cast<double>(mib) / seconds; };
  std::printf("median: save %.3f s (%.0f MiB/s), through the window %.3f s (%.0f MiB/s), cp + sync %.3f s (%.0f MiB/s)\n",
              save, rate(save), window, rate(window), copy, rate(copy));
  std::printf("ratio to cp + sync: save %.3f, through the window %.3f\n", save / copy, window / copy);
  std::printf("resident: %ld KiB with the reply held twice (the window's share and the bench's own), peak %ld KiB "
              "during the rounds\n",
              residentBefore, peakDuringSaves);
  for (const std::string& path : {source, saved, copied}) ::unlink(path.c_str());
  return 0;
}
