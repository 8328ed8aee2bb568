// Handing a text reply to the window, as the window does it against the
// copy it made before (the pane's own copy of every byte), each run
// in a child process of its own so that its memory figures are its own:
// - answer: from the delivery (HandleReply) until the window has painted and
//   handled an input event queued behind it;
// - during: resident memory (peak - start) / body while the reply is handed
//   over, the reply buffer counted;
// - after: (now - start) / body once the reply buffer is freed (the worker
//   frees it in the program);
// - quit: from then until the process has ended (the window, the pane's text
//   and the process's memory torn down), right away (0.3 s after the answer)
//   and after the user has read for a while (3 s), when the pane has had
//   time to collapse a large text into huge pages.
// Replies of 104 bytes (the answer every other figure is measured beyond),
// and 1 GiB of 80-byte lines ended by LF and by CR LF; and the CR LF lines
// handed over twice, as when the same reply comes again (posted twice):
// there "during" and "after" count both replies against one body, so 1.0
// after is the reply held once. Runs alternate
// between the two ways; the machine is shared, so each is run several times
// and the median and the spread are printed. Meant to run under Xvfb or
// offscreen.
//
// Usage: hand_over_bench [runs, default 3] [MiB, default 1024]
#include "../Spread.h"
#include "ChildProcess.h"
#include "PaneWatch.h"
#include "ProcessFigures.h"
#include "Unit2.h"
#include "platform/PageAdvice.h"
#include "platform/TApplication.h"
#include "platform/TImage.h"
#include "platform/TPageControl.h"
#include "platform/TPicture.h"
#include "platform/TMemoryStream.h"
#include "platform/textview/TMemo.h"

#include <QTabWidget>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PaneWatch::Clock;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr int ChildCapSeconds = 120;
constexpr std::size_t SmallReplyBytes = 104;

enum class TFill { Small, LfLines, CrLfLines };
struct TCase {
  const char* Name;
  TFill Fill;
  bool Twice;  // the same reply handed over before, and held
};
const TCase Cases[] = {
    {"104 bytes", TFill::Small, false},
    {"80-byte lines, LF", TFill::LfLines, false},
    {"80-byte lines, CR LF", TFill::CrLfLines, false},
    {"CR LF, the same again", TFill::CrLfLines, true},
};

// The body, written in large pieces as the form post writes it.
void Fill(TMemoryStream& stream, TFill fill, std::size_t bytes) {
  if (fill == TFill::Small) {
    const std::string body(SmallReplyBytes - 1, 'x');
    stream.Write(body.data(), body.size());
    stream.Write("\n", 1);
    return;
  }
  const char* ending = fill == TFill::LfLines ? "\n" : "\r\n";
  std::string piece;
  for (int line = 0; piece.size() < 64 * 1024; ++line) {
    std::string row = "row " + std::to_string(line) + " ";
    row.resize(80 - std::strlen(ending), 'x');
    piece += row + ending;
  }
  while (static_cast<std::size_t>(stream.Size()) < bytes)
    stream.Write(piece.data(), std::min(piece.size(), bytes - static_cast<std::size_t>(stream.Size())));
}

// One run in this process: prints "answer during after" and returns, so
// that the quit that follows is the caller's to time.
void RunChild(bool before, const TCase& c, std::size_t bytes, int readMs) {
  // As before: no advice on fresh pages, so no collapse of the text either.
  if (before) PageAdvice::SetAdvice(PageAdvice::TAdvice::None);
  TForm1 form;
  form.show();
  form.pageHTML->setCurrentWidget(form.tabSource);
  PaneWatch::Settle();
  PaneWatch::TWatch watch(form.memoHTML->viewport());
  const long startKiB = ProcessFigures::ResidentKiB();
  PaneWatch::ResetPeak();
  const auto handOver = [&](TMemoryStream& stream) {
    if (before) {
      // The hand-over as it was: the pane made its own copy of the bytes.
      form.imgImage->Picture().Assign(nullptr);
      form.memoHTML->SetText(std::string_view(stream.Memory(), static_cast<std::size_t>(stream.Size())));
      SetActivePage(*form.pageHTML, form.tabSource);
    } else {
      form.HandleReply(nullptr, stream);
    }
  };
  if (c.Twice) {
    TMemoryStream first;
    Fill(first, c.Fill, bytes);
    first.SetPosition(0);
    handOver(first);
    PaneWatch::Settle();
  }
  auto* reply = new TMemoryStream;
  Fill(*reply, c.Fill, bytes);
  reply->SetPosition(0);
  const double body = static_cast<double>(reply->Size());
  const auto start = Clock::now();
  handOver(*reply);
  const double answer = watch.UntilAnswering(start);
  const double during = static_cast<double>(ProcessFigures::PeakResidentKiB() - startKiB) * 1024 / body;
  delete reply;
  PaneWatch::Settle();
  const double after = static_cast<double>(ProcessFigures::ResidentKiB() - startKiB) * 1024 / body;
  const auto readUntil = Clock::now() + std::chrono::milliseconds(readMs);
  while (Clock::now() < readUntil) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("%.1f %.3f %.3f\n", answer, during, after);
  std::fflush(stdout);
}

// Reading time before the quit, beyond the settle after the answer.
constexpr int LongReadMs = 2700;

struct TFigures {
  double Answer = 0, During = 0, After = 0, Quit = 0;
  bool Ok = false;
};

TFigures RunInChild(const char* self, bool before, int caseIndex, std::size_t bytes, int readMs) {
  const TChild child = StartChild(
      self, {before ? "before" : "ours", std::to_string(caseIndex), std::to_string(bytes), std::to_string(readMs)});
  if (child.Pid < 0) return {};
  TFigures figures;
  std::string line;
  char buffer[256];
  pollfd wait{child.Output, POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&wait, 1, ChildCapSeconds * 1000) > 0) {
    const ssize_t got = read(child.Output, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  const auto quitStart = Clock::now();
  int status = 0;
  waitpid(child.Pid, &status, 0);
  figures.Quit = PaneWatch::MsSince(quitStart);
  close(child.Output);
  figures.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               std::sscanf(line.c_str(), "%lf %lf %lf", &figures.Answer, &figures.During, &figures.After) == 3;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);
    RunChild(std::strcmp(argv[2], "before") == 0, Cases[std::atoi(argv[3])], std::strtoull(argv[4], nullptr, 10),
             std::atoi(argv[5]));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::size_t bytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024) * MiB;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';

  std::printf("%zu MiB replies, %d runs each; median [lowest, highest]\n", bytes / MiB, runs);
  std::printf("%-22s %-7s %26s %22s %22s %26s %26s\n", "reply", "way", "answer ms", "mem/body during", "mem/body after",
              "quit at 0.3 s ms", "quit at 3 s ms");
  double smallAnswer[2] = {0, 0};
  for (int index = 0; index < static_cast<int>(std::size(Cases)); ++index) {
    std::vector<double> answer[2], during[2], after[2], quit[2], quitRead[2];
    for (int run = 0; run < runs; ++run) {
      for (const bool before : {true, false}) {
        const TFigures f = RunInChild(self, before, index, bytes, 0);
        const TFigures read = RunInChild(self, before, index, bytes, LongReadMs);
        if (!f.Ok || !read.Ok) {
          std::printf("%-22s %-7s failed\n", Cases[index].Name, before ? "before" : "ours");
          return 1;
        }
        answer[before].push_back(f.Answer);
        during[before].push_back(f.During);
        after[before].push_back(f.After);
        quit[before].push_back(f.Quit);
        quitRead[before].push_back(read.Quit);
      }
    }
    for (const bool before : {true, false}) {
      const TSpread a = SpreadOf(answer[before]), d = SpreadOf(during[before]), r = SpreadOf(after[before]),
                    q = SpreadOf(quit[before]), qr = SpreadOf(quitRead[before]);
      const bool small = Cases[index].Fill == TFill::Small;
      if (small) smallAnswer[before] = a.Median;
      // Memory per body byte means nothing for 104 bytes.
      char memory[64] = "                 -                      -";
      if (!small)
        std::snprintf(memory, sizeof memory, "%6.3f [%5.3f, %5.3f] %6.3f [%5.3f, %5.3f]", d.Median, d.Low, d.High, r.Median,
                      r.Low, r.High);
      std::printf("%-22s %-7s %8.1f [%7.1f, %7.1f] %s %8.1f [%7.1f, %7.1f] %8.1f [%7.1f, %7.1f]", Cases[index].Name,
                  before ? "before" : "ours", a.Median, a.Low, a.High, memory, q.Median, q.Low, q.High, qr.Median, qr.Low,
                  qr.High);
      if (!small) std::printf("  answer beyond 104 B: %.1f ms", a.Median - smallAnswer[before]);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
