// Showing large text replies through the real window, against a plain
// QPlainTextEdit::setPlainText of the same bytes with the memo's former
// settings, each measurement in a child process of its own so that its memory
// figures are its own and a plain run that takes minutes can be cut off.
//
// For each reply: the time from the delivery (HandleReply) until the window
// has painted and handled an input event queued behind it; resident memory
// (peak - start) / body during the delivery, with the reply buffer counted,
// and (now - start) / body after it, with the reply buffer freed here (the
// worker frees it in the program); then Ctrl+End, a resize, and Ctrl+A with
// Ctrl+C, each until the pane has painted again. Then one Ctrl+Left from the
// end and one Ctrl+Right from the start on texts without a word, where the
// search for a word's edge has the most to pass. Meant to run under Xvfb
// (scripts/bench.sh text).
//
// Usage: text_display_bench [cap seconds for one run, default 60]
//        text_display_bench --word-moves   (the word moves alone)
#include "Unit2.h"
#include "ChildProcess.h"
#include "PaneWatch.h"
#include "ProcessFigures.h"
#include "platform/TApplication.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using PaneWatch::Clock;
using PaneWatch::MsSince;
using PaneWatch::ResetPeak;
using PaneWatch::Settle;
using PaneWatch::TWatch;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr int DefaultCapSeconds = 60;

struct TCase {
  const char* Name;
  std::size_t Bytes;
  // Writes the body into the reply buffer in pieces, as the form post does.
  std::function<void(TMemoryStream&, std::size_t)> Fill;
};

void FillLines(TMemoryStream& stream, std::size_t bytes) {
  // 80-byte lines, CR LF ended, numbered so that no two are alike.
  std::string chunk;
  for (std::size_t line = 0; stream.Size() < static_cast<std::int64_t>(bytes); ++line) {
    chunk = "row " + std::to_string(line) + " ";
    chunk.resize(78, 'x');
    chunk += "\r\n";
    stream.Write(chunk.data(), chunk.size());
  }
}

void FillJson(TMemoryStream& stream, std::size_t bytes) {
  stream.Write("[", 1);
  std::string item;
  for (std::size_t i = 0; stream.Size() < static_cast<std::int64_t>(bytes); ++i) {
    item = "{\"id\":" + std::to_string(i) + ",\"name\":\"item number " + std::to_string(i) +
           "\",\"tags\":[\"a\",\"b\"],\"price\":12.5},";
    stream.Write(item.data(), item.size());
  }
  stream.Write("{}]", 3);
}

void FillToken(TMemoryStream& stream, std::size_t bytes) {
  std::string chunk(64 * 1024, 'A');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('A' + i % 26);
  while (stream.Size() < static_cast<std::int64_t>(bytes)) stream.Write(chunk.data(), chunk.size());
}

void FillZeroFirst(TMemoryStream& stream, std::size_t bytes) {
  stream.Write("\0", 1);
  FillLines(stream, bytes);
}

const TCase Cases[] = {
    {"200 MiB of 80-byte lines", 200 * MiB, FillLines},
    {"16 MiB of JSON in one line", 16 * MiB, FillJson},
    {"5 MiB token, no blank", 5 * MiB, FillToken},
    {"200 MiB, first byte zero", 200 * MiB, FillZeroFirst},
};

// One measurement, in a child process; prints one line of figures.
int RunChild(bool plain, const TCase& c) {
  TForm1 form;
  form.show();
  QPlainTextEdit plainEdit;
  QWidget* pane = form.memoHTML->viewport();
  if (plain) {
    plainEdit.setReadOnly(true);
    plainEdit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plainEdit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    plainEdit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plainEdit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plainEdit.resize(form.memoHTML->size());
    plainEdit.show();
    pane = plainEdit.viewport();
  }
  form.pageHTML->setCurrentWidget(form.tabSource);
  Settle();
  TWatch watch(pane);

  const long startKiB = ProcessFigures::StatusKiB("VmRSS:");
  ResetPeak();
  auto* reply = new TMemoryStream;
  c.Fill(*reply, c.Bytes);
  reply->SetPosition(0);
  const double body = static_cast<double>(reply->Size());
  const auto start = Clock::now();
  if (plain)
    plainEdit.setPlainText(QString::fromUtf8(reply->Memory(), static_cast<qsizetype>(reply->Size())));
  else
    form.HandleReply(nullptr, *reply);
  const double shown = watch.UntilAnswering(start);
  const double during = static_cast<double>(ProcessFigures::StatusKiB("VmHWM:") - startKiB) * 1024 / body;
  delete reply;  // the worker's release, done here
  Settle();
  const double after = static_cast<double>(ProcessFigures::StatusKiB("VmRSS:") - startKiB) * 1024 / body;

  QWidget* keys = plain ? static_cast<QWidget*>(&plainEdit) : static_cast<QWidget*>(form.memoHTML);
  keys->setFocus();
  Settle();
  auto at = Clock::now();
  QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::sendEvent(keys, &ctrlEnd);
  const double end = watch.UntilAnswering(at);
  Settle();
  at = Clock::now();
  if (plain)
    plainEdit.resize(plainEdit.width() + 80, plainEdit.height() + 60);
  else
    form.resize(form.width() + 80, form.height() + 60);
  const double resized = watch.UntilAnswering(at);
  Settle();
  at = Clock::now();
  QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(keys, &selectAll);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QCoreApplication::sendEvent(keys, &copy);
  const double copied = watch.UntilAnswering(at);
  std::printf("%.1f %.2f %.2f %.1f %.1f %.1f\n", shown, during, after, end, resized, copied);
  return 0;
}

struct TChildResult {
  bool Finished = false;
  bool TimedOut = false;
  std::string Line;
};

TChildResult RunInChild(const char* self, bool plain, int caseIndex, int capSeconds) {
  const TChild started = StartChild(self, {plain ? "plain" : "ours", std::to_string(caseIndex)});
  if (started.Pid < 0) return {};
  const pid_t child = started.Pid;
  const int output = started.Output;
  const auto deadline = Clock::now() + std::chrono::seconds(capSeconds);
  int status = 0;
  bool finished = false;
  while (Clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) {
      finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  TChildResult result;
  if (!finished && waitpid(child, &status, WNOHANG) == 0) {
    result.TimedOut = true;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  char buffer[512];
  ssize_t got;
  while ((got = read(output, buffer, sizeof buffer)) > 0) result.Line.append(buffer, static_cast<std::size_t>(got));
  close(output);
  result.Finished = finished && !result.Line.empty();
  return result;
}

// One key press through the window's memo, until it has painted again.
double KeyMs(TWatch& watch, QWidget* keys, int key) {
  const auto at = Clock::now();
  QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
  QCoreApplication::sendEvent(keys, &press);
  return watch.UntilAnswering(at);
}

int WordMoves() {
  int qtArgc = 1;
  char name[] = "text_display_bench";
  char* qtArgv[] = {name, nullptr};
  TApplication application(qtArgc, qtArgv);
  TForm1 form;
  form.show();
  form.pageHTML->setCurrentWidget(form.tabSource);
  Settle();
  TWatch watch(form.memoHTML->viewport());
  form.memoHTML->setFocus();
  struct TText {
    const char* Name;
    char Byte;
  };
  std::printf("%-28s %14s %14s\n", "8 MiB without a word", "Ctrl+Left ms", "Ctrl+Right ms");
  for (const TText& text : {TText{"empty lines", '\n'}, TText{"dots", '.'}, TText{"blanks", ' '}}) {
    form.memoHTML->SetText(std::string(8 * MiB, text.Byte));
    Settle();
    KeyMs(watch, form.memoHTML, Qt::Key_End);
    const double left = KeyMs(watch, form.memoHTML, Qt::Key_Left);
    KeyMs(watch, form.memoHTML, Qt::Key_Home);
    const double right = KeyMs(watch, form.memoHTML, Qt::Key_Right);
    std::printf("%-28s %14.1f %14.1f\n", text.Name, left, right);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);
    return RunChild(std::strcmp(argv[2], "plain") == 0, Cases[std::atoi(argv[3])]);
  }
  if (argc == 2 && std::strcmp(argv[1], "--word-moves") == 0) return WordMoves();
  const int cap = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultCapSeconds;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';

  std::printf("%-28s %-6s %10s %8s %8s %10s %10s %10s %10s\n", "reply", "view", "answer ms", "mem/body", "after",
              "Ctrl+End", "resize ms", "copy all", "ours/plain");
  for (int index = 0; index < static_cast<int>(std::size(Cases)); ++index) {
    const bool comparable = index != 3;  // the plain view never got a cut text
    double oursShown = -1;
    for (const bool plain : {false, true}) {
      if (plain && !comparable) continue;
      const TChildResult result = RunInChild(self, plain, index, cap);
      double shown = 0, during = 0, after = 0, end = 0, resized = 0, copied = 0;
      if (!result.Finished || std::sscanf(result.Line.c_str(), "%lf %lf %lf %lf %lf %lf", &shown, &during, &after, &end,
                                          &resized, &copied) != 6) {
        std::printf("%-28s %-6s %9s\n", Cases[index].Name, plain ? "plain" : "ours",
                    result.TimedOut ? ("> " + std::to_string(cap) + " s").c_str() : "failed");
        if (plain && oursShown >= 0 && result.TimedOut)
          std::printf("%-28s %-6s %10s ours/plain < %.5f\n", "", "", "", oursShown / (cap * 1000.0));
        continue;
      }
      std::printf("%-28s %-6s %10.1f %8.2f %8.2f %10.1f %10.1f %10.1f", Cases[index].Name, plain ? "plain" : "ours",
                  shown, during, after, end, resized, copied);
      if (plain && oursShown >= 0) std::printf(" %10.4f", oursShown / shown);
      std::printf("\n");
      if (!plain) oursShown = shown;
      std::fflush(stdout);
    }
  }
  // Last, when no more children are forked from this process.
  std::printf("\n");
  return WordMoves();
}
