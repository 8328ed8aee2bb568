#pragma once
// What the window benchmarks time a pane by: a paint after a moment and an
// input event queued at it, both handled, and a settle of pending work.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <fstream>

namespace PaneWatch {

using Clock = std::chrono::steady_clock;
constexpr int SettleMs = 300;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void Settle() {
  const auto until = Clock::now() + std::chrono::milliseconds(SettleMs);
  while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Starts the peak of resident memory afresh at the current figure.
inline void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Counts paints of a widget and marks when a posted probe event arrives.
class TWatch : public QObject {
public:
  explicit TWatch(QWidget* painted) : FPainted(painted) { painted->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FPainted && event->type() == QEvent::Paint) ++Paints;
    if (event->type() == ProbeType) ProbeSeen = true;
    return false;
  }
  bool event(QEvent* event) override {
    if (event->type() == ProbeType) {
      ProbeSeen = true;
      return true;
    }
    return QObject::event(event);
  }
  // Until a paint after now and an input event queued now have both been handled.
  double UntilAnswering(Clock::time_point start) {
    const int paintsBefore = Paints;
    ProbeSeen = false;
    QCoreApplication::postEvent(FPainted, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    QCoreApplication::postEvent(this, new QEvent(ProbeType));
    FPainted->update();
    while (!(ProbeSeen && Paints > paintsBefore)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return MsSince(start);
  }

  static inline const QEvent::Type ProbeType = static_cast<QEvent::Type>(QEvent::User + 1);
  int Paints = 0;
  bool ProbeSeen = false;

private:
  QWidget* FPainted;
};

}  // namespace PaneWatch
