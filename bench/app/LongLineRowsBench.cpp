// Rows of a line without a break chance (one token of letters), exact:
// - walk: how long the walk that makes a line's rows exact takes to reach
//   the end of a 4 MiB and a 16 MiB token, run back to back as the pane runs
//   it between events (TWrappedRows::Want and Refine at the pane's width);
// - gaps: through the window, the longest gap between two paints while the
//   user scrolls (a Page Down every 16 ms for three seconds from the start),
//   with that walk running between the events, and how many paints came.
// Meant to run offscreen or under Xvfb.
#include "PaneWatch.h"
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TPageControl.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TWrappedRows.h"

#include <QKeyEvent>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using PaneWatch::Clock;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr int ScrollMs = 3000;
constexpr int KeyEveryMs = 16;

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

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form;
  form.show();
  SetActivePage(*form.pageHTML, form.tabSource);
  PaneWatch::Settle();
  TMemo& memo = *form.memoHTML;

  std::printf("%-22s %12s %16s %10s\n", "token", "walk ms", "longest gap ms", "paints");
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

    memo.setFocus();
    TPaintTimes paints(memo.viewport());
    const auto scrollStart = Clock::now();
    auto nextKey = scrollStart;
    while (Clock::now() - scrollStart < std::chrono::milliseconds(ScrollMs)) {
      if (Clock::now() >= nextKey) {
        QCoreApplication::postEvent(&memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
        nextKey += std::chrono::milliseconds(KeyEveryMs);
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    double gap = 0;
    for (std::size_t i = 1; i < paints.Times.size(); ++i)
      gap = std::max(gap, std::chrono::duration<double, std::milli>(paints.Times[i] - paints.Times[i - 1]).count());
    char name[32];
    std::snprintf(name, sizeof name, "%zu MiB, one line", bytes / MiB);
    std::printf("%-22s %12.1f %16.1f %10zu\n", name, walk, gap, paints.Times.size());
    std::fflush(stdout);
  }
  return 0;
}
