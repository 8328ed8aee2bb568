// Rows of a line without a break chance (one token of letters), exact:
// - walk: how long the walk that makes a line's rows exact takes to reach
//   the end of a 4 MiB and a 16 MiB token, run back to back as the pane runs
//   it between events (TWrappedRows::Want and Refine at the pane's width);
// - file: the same walk over every line of a 1 GiB file of 16 MiB tokens
//   between LFs, one line after the other, as the pane walks a line when
//   the user goes to its end (it walks only the lines asked for), until
//   every row of the file is exact; and the longest single Refine call of
//   that walk with a slice of 1 ms, as the pane gives it;
// - gaps: through the window, the longest gap between two paints while the
//   user scrolls (a Page Down every 16 ms, then every 8 ms, for three
//   seconds each from the start), with that walk running between the
//   events, and how many paints came. Keys every 16 ms come at the rate of
//   a 60 Hz frame, so a gap there is 16 ms and what one key took more than
//   the key before it: it cannot be under 16 ms however little the pane
//   does. Keys every 8 ms (a fast wheel or a touchpad) come faster than
//   frames, so a gap over 16 ms there is a frame the pane held back. And
//   the longest a key press held the pane (from its delivery to the next
//   event the application saw). The same scrolls over 16 MiB of short
//   lines, which need no walk, are the floor of the gap figures;
// Meant to run offscreen or under Xvfb.
#include "PaneWatch.h"
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TPageControl.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TWrappedRows.h"

#include <QKeyEvent>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using PaneWatch::Clock;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr int ScrollMs = 3000;
// Keys at the rate of a 60 Hz frame, and faster than frames.
constexpr int FrameKeyEveryMs = 16;
constexpr int FastKeyEveryMs = 8;
constexpr std::size_t FileBytes = std::size_t{1} << 30;
constexpr std::size_t FileLineBytes = 16 * MiB;
// As the pane slices its walk (TMemo's RefineSlice).
constexpr auto PaneSlice = std::chrono::milliseconds(1);

std::string Token(std::size_t bytes) {
  std::string token(bytes, 'A');
  for (std::size_t i = 0; i < bytes; ++i) token[i] = static_cast<char>('A' + i % 26);
  return token;
}

// Paint times of the pane, kept as they come.
class TPaintTimes : public QObject {
public:
  explicit TPaintTimes(QWidget* painted) { painted->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Times.push_back(Clock::now());
    return false;
  }
  std::vector<Clock::time_point> Times;
};

// The longest a key press on `watched` held the event loop: from its
// delivery to the next event the application saw.
class TKeyTimes : public QObject {
public:
  explicit TKeyTimes(QObject* watched) : FWatched(watched) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const auto now = Clock::now();
    if (FKeyAt) Longest = std::max(Longest, std::chrono::duration<double, std::milli>(now - *FKeyAt).count());
    FKeyAt.reset();
    if (receiver == FWatched && event->type() == QEvent::KeyPress) FKeyAt = now;
    return false;
  }
  double Longest = 0;

private:
  QObject* FWatched;
  std::optional<Clock::time_point> FKeyAt;
};

struct TScrollFigures {
  double LongestGapMs = 0;
  std::size_t Paints = 0;
  double LongestKeyMs = 0;
};

// A Page Down every `keyEveryMs` for ScrollMs on the pane, from where it is.
TScrollFigures Scroll(TMemo& memo, int keyEveryMs) {
  memo.setFocus();
  TPaintTimes paints(memo.viewport());
  TKeyTimes keys(&memo);
  const auto scrollStart = Clock::now();
  auto nextKey = scrollStart;
  while (Clock::now() - scrollStart < std::chrono::milliseconds(ScrollMs)) {
    if (Clock::now() >= nextKey) {
      QCoreApplication::postEvent(&memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
      nextKey += std::chrono::milliseconds(keyEveryMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  TScrollFigures figures;
  for (std::size_t i = 1; i < paints.Times.size(); ++i)
    figures.LongestGapMs = std::max(
        figures.LongestGapMs, std::chrono::duration<double, std::milli>(paints.Times[i] - paints.Times[i - 1]).count());
  figures.Paints = paints.Times.size();
  figures.LongestKeyMs = keys.Longest;
  return figures;
}

// "walk" below 0: none to give.
void PrintScrollRow(const char* name, double walk, const TScrollFigures& frame, const TScrollFigures& fast) {
  char walkText[16] = "-";
  if (walk >= 0) std::snprintf(walkText, sizeof walkText, "%.1f", walk);
  std::printf("%-22s %12s %11.1f (%4zu paints) %11.1f (%4zu paints) %14.2f\n", name, walkText, frame.LongestGapMs,
              frame.Paints, fast.LongestGapMs, fast.Paints, std::max(frame.LongestKeyMs, fast.LongestKeyMs));
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form;
  form.show();
  SetActivePage(*form.pageHTML, form.tabSource);
  PaneWatch::Settle();
  TMemo& memo = *form.memoHTML;

  std::printf("%-22s %12s %22s %22s %14s\n", "token", "walk ms", "gap ms, keys/16 ms", "gap ms, keys/8 ms",
              "longest key ms");
  for (const std::size_t bytes : {4 * MiB, 16 * MiB}) {
    const std::string text = Token(bytes);
    memo.SetText(text);
    PaneWatch::Settle();

    TWrappedRows exact(memo.Lines());
    exact.Reset(memo.font(), memo.TextWidth());
    const auto walkStart = Clock::now();
    exact.Want(text.size());
    while (exact.Refining()) exact.Refine(Clock::now() + std::chrono::milliseconds(100));
    const double walk = PaneWatch::MsSince(walkStart);

    const TScrollFigures frame = Scroll(memo, FrameKeyEveryMs);
    memo.SetText(std::string_view());  // from the start again, the walk undone
    memo.SetText(text);
    PaneWatch::Settle();
    const TScrollFigures fast = Scroll(memo, FastKeyEveryMs);
    char name[32];
    std::snprintf(name, sizeof name, "%zu MiB, one line", bytes / MiB);
    PrintScrollRow(name, walk, frame, fast);
    std::fflush(stdout);
  }
  // The floor of the gap figure: the same scroll over 16 MiB of 80-byte
  // lines, where no row needs a walk.
  {
    std::string text;
    std::string line = Token(79);
    line += '\n';
    while (text.size() + line.size() <= 16 * MiB) text += line;
    memo.SetText(text);
    PaneWatch::Settle();
    const TScrollFigures frame = Scroll(memo, FrameKeyEveryMs);
    memo.SetText(std::string_view());
    memo.SetText(text);
    PaneWatch::Settle();
    const TScrollFigures fast = Scroll(memo, FastKeyEveryMs);
    PrintScrollRow("16 MiB, 80-byte lines", -1, frame, fast);
    std::fflush(stdout);
  }

  // The file: every line walked to its end, a line at a time.
  {
    std::string file;
    file.reserve(FileBytes);
    const std::string line = Token(FileLineBytes - 1);
    while (file.size() + FileLineBytes <= FileBytes) file += line + "\n";
    TTextLines lines;
    lines.Assign(file.data(), file.size());
    TWrappedRows exact(lines);
    exact.Reset(memo.font(), memo.TextWidth());
    double longestSlice = 0;
    const auto walkStart = Clock::now();
    for (std::size_t lineEnd = FileLineBytes - 1; lineEnd < file.size(); lineEnd += FileLineBytes) {
      exact.Want(lineEnd);
      while (exact.Refining()) {
        const auto sliceStart = Clock::now();
        exact.Refine(sliceStart + PaneSlice);
        longestSlice = std::max(longestSlice, PaneWatch::MsSince(sliceStart));
      }
    }
    const double walk = PaneWatch::MsSince(walkStart);
    std::printf("%-22s %12.1f %22s %22s %14s   (longest 1 ms slice: %.2f ms)\n", "1 GiB, 64 lines", walk, "-", "-",
                "-", longestSlice);
  }
  return 0;
}
