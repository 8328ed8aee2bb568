// Picture replies through the real window: how long the window takes to
// answer a typed letter after the reply is handed over, beyond what a
// 104-byte text reply takes, how long until the part the pane shows is
// decoded, and the resident memory the reply added at its peak (the reply
// buffer itself made before the measurement starts). Each reply in a child
// process of its own, so that its memory figures are its own. The pictures
// are generated here with libpng's and libjpeg's encoders, into a temporary
// folder. Each reply is shown in the window at its designed size and in the
// window filling the screen. Meant to run under Xvfb (scripts/bench.sh
// picture_pane).
#include "Unit2.h"
#include "ProcessFigures.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "platform/TApplication.h"
#include "platform/TImage.h"
#include "platform/TMemoryStream.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>

#include "JpegFixtureEncoder.h"
#include "LibpngFixtureWriter.h"

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
// Encodes test pictures in the parent process and has a fresh copy of the same executable show
// each one, once per window size. A child reads the picture from a temporary file, passes it to
// the form's HandleReply and pumps the event loop until a typed key is handled and the picture is
// decoded. It prints one line of figures, which the parent reads through a pipe and turns into a
// table row. Encoding in the parent keeps the encoders' memory out of the children's figures.
constexpr double MiB = 1024.0 * 1024.0;
constexpr int SettleMs = 300;
constexpr int DecodeCapMs = 60000;
constexpr std::size_t TextReplyBytes = 104;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Smooth colour with a little noise, like a photograph.
std::uint8_t PhotoSample(std::uint32_t x, std::uint32_t y, int c, std::uint32_t& noise, int noiseShift = 28) {
  // The generator's state is carried from sample to sample by reference, so a fixed seed and a
  // fixed order give the same picture each time. Unsigned arithmetic wraps, as the generator
  // needs. The top bits become the noise: a shift of 28 leaves 0 to 15, a shift of 30 leaves 0 to
  // 3.
  noise = noise * 1664525u + 1013904223u;
  // Each channel slopes differently. At x = 130, y = 110, channel 0 gets 130 / 13 + 330 / 11 = 40
  // before noise. c must stay within 0 to 2, or 3 - c reaches zero and then wraps.
  const std::uint32_t gradient = (x * static_cast<std::uint32_t>(c + 1)) / 13 + (y * static_cast<std::uint32_t>(3 - c)) / 11;
  return static_cast<std::uint8_t>((gradient + (noise >> noiseShift)) & 0xFFu);
}

struct TPngRecipe {
  std::uint32_t Width, Height;
  bool Zero;
  int Level;
  int NoiseShift = 28;  // 28: 16 levels of noise, as a camera's; 30: 4
};

Bytes EncodePng(const TPngRecipe& r) {
  png_fixture::TLibpngRecipe recipe;
  recipe.Width = r.Width;
  recipe.Height = r.Height;
  recipe.Colour = png_fixture::TLibpngColour::Rgb;
  recipe.Level = r.Level;
  recipe.Row = [r, noise = std::uint32_t{1}](std::uint32_t y, std::uint8_t* row) mutable {
    if (r.Zero) {
      std::fill_n(row, std::size_t{r.Width} * 3, std::uint8_t{0});
      return;
    }
    for (std::uint32_t x = 0; x < r.Width; ++x)
      for (int c = 0; c < 3; ++c) row[std::size_t{x} * 3 + static_cast<std::size_t>(c)] = PhotoSample(x, y, c, noise, r.NoiseShift);
  };
  return png_fixture::EncodeWithLibpng(recipe);
}

struct TJpegRecipe {
  std::uint32_t Width, Height;
  bool Progressive;
  bool Cmyk;
  int Quality;
};

Bytes EncodeJpeg(const TJpegRecipe& r) {
  // The window shows only JFIF pictures; an ink picture then says Adobe too.
  jpeg_fixture::Recipe recipe{.Width = static_cast<int>(r.Width),
                              .Height = static_cast<int>(r.Height),
                              .Components = r.Cmyk ? 4 : 3,
                              .Progressive = r.Progressive,
                              .Quality = r.Quality,
                              .OptimizeCoding = true,
                              .JfifHeader = true};
  recipe.Sample = [noise = std::uint32_t{7}](int x, int y, int c) mutable {
    return PhotoSample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c % 3, noise);
  };
  return jpeg_fixture::Encode(recipe);
}

// A tiny ink JPEG whose frame header claims `width` x `height`, with its
// scan cut to a few bytes: libjpeg completes the picture as grey.
Bytes ClaimingJpeg(std::uint16_t width, std::uint16_t height) {
  // Encoded as baseline, so the frame header carries the marker 0xFF 0xC0 looked for below.
  Bytes file = EncodeJpeg({16, 16, false, true, 50});
  for (std::size_t i = 2; i + 8 < file.size(); ++i) {
    // After the marker come two length bytes and one precision byte, then height and width, high
    // byte first. A height of 21845 is written as 0x55, 0x55 and a width of 16384 as 0x40, 0x00.
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = static_cast<std::uint8_t>(height >> 8);
      file[i + 6] = static_cast<std::uint8_t>(height);
      file[i + 7] = static_cast<std::uint8_t>(width >> 8);
      file[i + 8] = static_cast<std::uint8_t>(width);
    }
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      // The length counts its own two bytes, so i + 2 + header is where the scan data begins. Four
      // bytes of it are kept and an end-of-image marker closes the file. With four inks the header
      // length is 14, so the cut falls at i + 20.
      const std::size_t header = (std::size_t{file[i + 2]} << 8) | file[i + 3];
      file.resize(i + 2 + header + 4);
      file.push_back(0xFF);
      file.push_back(0xD9);
      break;
    }
  }
  return file;
}

// Holds a function, not the bytes, so a picture is built when its turn comes and large ones do not
// pile up in memory.
struct TCase {
  const char* Name;
  std::function<Bytes()> Make;
};

const TCase Cases[] = {
    {"PNG 16384x16384 RGB, all zero", [] { return EncodePng({16384, 16384, true, 9}); }},
    {"JPEG JFIF+Adobe CMYK claims 16384x21845", [] { return ClaimingJpeg(16384, 21845); }},
    {"JPEG JFIF+Adobe CMYK claims 16384x16384", [] { return ClaimingJpeg(16384, 16384); }},
    {"JPEG 8000x6000 progressive, photo", [] { return EncodeJpeg({8000, 6000, true, false, 97}); }},
    {"JPEG 8000x6000 baseline, photo", [] { return EncodeJpeg({8000, 6000, false, false, 97}); }},
    {"PNG 10000x10000 RGB, smooth", [] { return EncodePng({10000, 10000, false, 6, 30}); }},
    {"PNG 10000x10000 RGB, noisy", [] { return EncodePng({10000, 10000, false, 1}); }},
    {"PNG 4000x3000 RGB, photo", [] { return EncodePng({4000, 3000, false, 6}); }},
};

// Marks when a posted probe event arrives and counts the pane's paints.
class TWatch : public QObject {
public:
  explicit TWatch(QWidget* painted) : FPainted(painted) { painted->installEventFilter(this); }
  // Returning false lets the event go on to the pane; the filter only counts.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FPainted && event->type() == QEvent::Paint) ++Paints;
    return false;
  }
  bool event(QEvent* event) override {
    if (event->type() == ProbeType) {
      ProbeSeen = true;
      return true;
    }
    return QObject::event(event);
  }
  // Until a typed letter queued now and a probe behind it have been handled.
  double UntilAnswering(QWidget* typedInto, Clock::time_point start) {
    // Events posted with equal priority are delivered in the order posted, so when the probe
    // arrives the key press has already been handled. Qt owns and deletes both events after
    // posting.
    ProbeSeen = false;
    QCoreApplication::postEvent(typedInto, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(this, new QEvent(ProbeType));
    while (!ProbeSeen) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return MsSince(start);
  }
  static inline const QEvent::Type ProbeType = static_cast<QEvent::Type>(QEvent::User + 1);
  int Paints = 0;
  bool ProbeSeen = false;

private:
  QWidget* FPainted;
};

// Keeps the event loop running for the whole period, so painting and other work left over from one
// step does not fall into the next measurement.
void Settle() {
  const auto until = Clock::now() + std::chrono::milliseconds(SettleMs);
  while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A null graphic or one of another class counts as ended, so the wait in RunChild does not run to
// its cap for something that will never decode.
bool DecodeEnded(const TGraphic* graphic) {
  if (const auto* png = dynamic_cast<const TPNGObject*>(graphic)) return png->Decoded();
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic)) return jpeg->Decoded();
  return true;
}

double Deliver(TForm1& form, TWatch& watch, TMemoryStream& reply) {
  // The clock starts before HandleReply, so work done directly inside that call counts towards the
  // answer time.
  const auto start = Clock::now();
  form.HandleReply(nullptr, reply);
  return watch.UntilAnswering(form.edtURL, start);
}

int RunChild(const std::string& path, bool fullScreen) {
  TForm1 form;
  form.show();
  if (fullScreen) {
    const QRect screen = form.screen()->availableGeometry();
    form.setGeometry(screen);
  }
  Settle();
  TWatch watch(form.imgImage);
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  TMemoryStream text;
  const std::string body(TextReplyBytes, 'x');
  text.Write(body.data(), body.size());
  text.SetPosition(0);
  // The first text reply is a warm-up whose time is discarded; the second gives the baseline.
  Deliver(form, watch, text);
  Settle();
  const double textMs = Deliver(form, watch, text);
  Settle();

  TMemoryStream reply;
  reply.Write(file.data(), file.size());
  reply.SetPosition(0);
  const long startKiB = ProcessFigures::ResidentKiB();
  // Peaks reached while the window and the text replies were set up would otherwise hide what the
  // picture adds.
  ProcessFigures::ResetPeakResident();
  const auto start = Clock::now();
  const double answerMs = Deliver(form, watch, reply);
  // Events must be processed while waiting, so the window goes on working. After DecodeCapMs the
  // wait is given up, and the decoded time then shows roughly the cap.
  while (!DecodeEnded(form.imgImage->Picture().Graphic()) && MsSince(start) < DecodeCapMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double decodedMs = MsSince(start);
  const double addedMiB = static_cast<double>(ProcessFigures::PeakResidentKiB() - startKiB) / 1024.0;
  // The text baseline is taken off the answer time alone: 31.5 ms against 4.0 ms prints 27.5, and
  // jitter can make it negative. main reads this line back with sscanf, so the five fields must
  // match; the pane size has no space and so counts as one.
  std::printf("%.1f %.1f %.1f %.1f %dx%d\n", answerMs - textMs, decodedMs, addedMiB, static_cast<double>(file.size()) / MiB,
              form.imgImage->width(), form.imgImage->height());
  return 0;
}

std::string RunInChild(const char* self, const std::string& path, bool fullScreen) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Running the program anew, not just forking, gives the child its own fresh address space
    // without the parent's heap.
    execl(self, self, "--child", path.c_str(), fullScreen ? "full" : "designed", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held a write end, read would never report the end. Reading to the end before
  // waitpid also keeps the child from blocking on a full pipe.
  close(out[1]);
  std::string line;
  char buffer[256];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    // Qt sees only the program name, so it does not try to interpret the child arguments.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);
    return RunChild(argv[2], std::strcmp(argv[3], "full") == 0);
  }
  char self[4096];
  // readlink adds no terminator, so one byte of the buffer is kept free for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("picture_pane_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf("%-42s %12s %14s %12s %12s %10s\n", "reply", "answer ms", "decoded ms", "added MiB", "reply MiB", "pane");
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const std::filesystem::path path = folder / ("case" + std::to_string(i));
    {
      // The block frees the encoded picture before a child starts, and the temporary stream closes
      // at the end of its statement, so the file is complete when the child opens it.
      const Bytes file = Cases[i].Make();
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<std::streamsize>(file.size()));
    }
    for (const bool fullScreen : {false, true}) {
      const std::string line = RunInChild(self, path.string(), fullScreen);
      double answer = 0, decoded = 0, added = 0, size = 0;
      char pane[32] = {};
      // A child that died or printed less than five fields gets a "failed" row with whatever it
      // wrote, and the run goes on.
      if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %31s", &answer, &decoded, &added, &size, pane) == 5)
        std::printf("%-42s %12.1f %14.1f %12.1f %12.2f %10s\n", Cases[i].Name, answer, decoded, added, size, pane);
      else
        std::printf("%-42s failed: %s\n", Cases[i].Name, line.c_str());
      std::fflush(stdout);
    }
    // Deleted once both window sizes are done, so the disk holds one picture at a time.
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
