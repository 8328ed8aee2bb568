// How busy a huge animated GIF keeps the interface thread while it plays in
// the picture pane, and what it costs in memory. A timed program, not a test:
//
//   QT_QPA_PLATFORM=offscreen gif_pane_bench [seconds per picture [pane width pane height]]
//
// For each picture (three frames of one colour each, filling the logical
// screen, delay 3, looping without end: the shape of the file in the issue)
// it prints the file size, the resident memory after the load and the peak
// while playing, the frames painted, and the interface thread's idle share:
// 1 - (its CPU time while playing / wall time). The pane is 1280 x 1024 unless
// given, a maximised window on an ordinary screen.

#include "pictures/TGIFImage.h"
#include "platform/TApplication.h"
#include "platform/TImage.h"
#include "platform/TMemoryStream.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

int PaneWidth = 1280;
int PaneHeight = 1024;
constexpr int FrameCount = 3;
constexpr int DelayHundredths = 3;

// A dictionary LZW encoder (the decoder's code-width rules) over `count`
// pixels of one index, without holding the pixels.
std::vector<std::uint8_t> EncodeSolidLzw(int minimumCodeSize, std::uint8_t index, std::size_t count) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int pending = 0;
  auto sendCode = [&](unsigned code, int width) {
    bits |= code << pending;
    pending += width;
    while (pending >= 8) {
      out.push_back(std::uint8_t(bits));
      bits >>= 8;
      pending -= 8;
    }
  };
  const unsigned clear = 1u << minimumCodeSize;
  unsigned next = clear + 2;
  int width = minimumCodeSize + 1;
  // For one colour the table holds runs only: runCode[k] is the code of a
  // run of k + 1 pixels, 0 when it has none yet.
  std::vector<std::uint16_t> runCode(4096, 0);
  std::size_t known = 1;  // the longest run with a code
  sendCode(clear, width);
  std::size_t left = count;
  while (left > 0) {
    const std::size_t run = std::min(known, left);
    sendCode(run == 1 ? index : runCode[run - 1], width);
    left -= run;
    if (left == 0) break;
    if (next < 4096) {
      runCode[run] = std::uint16_t(next);
      if (run + 1 > known) known = run + 1;
      if (next == (1u << width) && width < 12) ++width;
      ++next;
    } else {
      sendCode(clear, width);
      std::fill(runCode.begin(), runCode.end(), 0);
      known = 1;
      next = clear + 2;
      width = minimumCodeSize + 1;
    }
  }
  sendCode(clear + 1, width);
  if (pending > 0) out.push_back(std::uint8_t(bits));
  return out;
}

std::string HugeAnimatedGif(int size) {
  std::string f = "GIF89a";
  auto word = [&](int v) {
    f.push_back(char(v & 0xFF));
    f.push_back(char((v >> 8) & 0xFF));
  };
  word(size);
  word(size);
  f += std::string("\xF1\x00\x00", 3);  // global table of 4 colours
  f += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  f += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int frame = 0; frame < FrameCount; ++frame) {
    f += std::string("\x21\xF9\x04\x04", 4);  // disposal 1 (keep), no transparency
    word(DelayHundredths);
    f += std::string("\x00\x00\x2C", 3);
    word(0);
    word(0);
    word(size);
    word(size);
    f.push_back(0);
    f.push_back(2);
    const std::vector<std::uint8_t> data =
        EncodeSolidLzw(2, std::uint8_t(frame), std::size_t(size) * std::size_t(size));
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      f.push_back(char(n));
      f.append(reinterpret_cast<const char*>(data.data()) + at, n);
    }
    f.push_back(0);
  }
  f.push_back(';');
  return f;
}

// kB from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class TPaintCounter : public QObject {
public:
  int FPaints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++FPaints;
    return false;
  }
};

void Play(int size, int seconds) {
  const std::string bytes = HugeAnimatedGif(size);
  const long rssBefore = StatusKb("VmRSS");
  TGIFImage gif;
  {
    TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    gif.LoadFromStream(stream);
  }
  const long rssLoaded = StatusKb("VmRSS");

  TImage pane;
  TPaintCounter counter;
  pane.installEventFilter(&counter);
  pane.resize(PaneWidth, PaneHeight);
  pane.show();
  pane.Picture().Assign(&gif);

  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  wall.start();
  const double cpuStart = ThreadCpuSeconds();
  loop.exec();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const double elapsed = double(wall.nsecsElapsed()) / 1e9;
  const long rssPlaying = StatusKb("VmRSS");
  pane.Picture().Assign(nullptr);

  std::printf("%5d x %-5d  file %7.1f KiB  RSS +%6ld MiB loaded, +%6ld MiB playing  "
              "%4d paints in %.1f s  interface thread idle %5.1f %%\n",
              size, size, double(bytes.size()) / 1024.0, (rssLoaded - rssBefore) / 1024,
              (rssPlaying - rssBefore) / 1024, counter.FPaints, elapsed, 100.0 * (1.0 - cpu / elapsed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (argc > 3) {
    PaneWidth = std::atoi(argv[2]);
    PaneHeight = std::atoi(argv[3]);
  }
  TApplication application(argc, argv);
  std::printf("pane %d x %d, %d frames of delay %d, %d s each; peak RSS is VmHWM at the end\n", PaneWidth,
              PaneHeight, FrameCount, DelayHundredths, seconds);
  for (int size : {8192, 16384}) Play(size, seconds);
  std::printf("VmHWM %ld MiB\n", StatusKb("VmHWM") / 1024);
  return 0;
}
