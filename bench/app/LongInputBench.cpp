// What long input costs the window, on the offscreen platform: pasting
// 1,000,000 characters into a grid cell (the cell takes any length), typing
// one character into a cell that holds them, against the same in a plain
// line edit of the toolkit, and laying out a 1,000,000-character message for
// the error box (which shows its start only).
//
// Usage: long_input_bench [Google Benchmark options]
#include "platform/ErrorBox.h"
#include "platform/TApplication.h"
#include "platform/TValueListEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int LongLength = 1000000;

// A shown grid with its editor open on the first row's value.
struct TOpenCell {
  TValueListEditor Grid;
  QLineEdit* Editor = nullptr;
  TOpenCell() {
    Grid.resize(346, 78);
    Grid.show();
    Grid.activateWindow();
    (void)QTest::qWaitForWindowActive(&Grid);
    Grid.setFocus();
    Grid.setCurrentIndex(Grid.model()->index(0, 1));
    QApplication::processEvents();
    Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  }
};

void PasteIntoCell(benchmark::State& state) {
  TOpenCell cell;
  QApplication::clipboard()->setText(QString(LongLength, QLatin1Char('v')));
  for (auto _ : state) {
    cell.Editor->selectAll();
    QTest::keyClick(cell.Editor, Qt::Key_V, Qt::ControlModifier);
    cell.Grid.repaint();
    cell.Editor->repaint();
  }
  if (cell.Grid.Strings().Lines().at(0).size() != LongLength + 1u) state.SkipWithError("the paste was cut");
}
BENCHMARK(PasteIntoCell)->Unit(benchmark::kMillisecond);

void TypeIntoLongCell(benchmark::State& state) {
  TOpenCell cell;
  QApplication::clipboard()->setText(QString(LongLength, QLatin1Char('v')));
  QTest::keyClick(cell.Editor, Qt::Key_V, Qt::ControlModifier);
  for (auto _ : state) {
    QTest::keyClick(cell.Editor, Qt::Key_X);
    cell.Editor->repaint();
    QTest::keyClick(cell.Editor, Qt::Key_Backspace);
    cell.Editor->repaint();
  }
  state.SetLabel("one character typed and one erased per iteration");
}
BENCHMARK(TypeIntoLongCell)->Unit(benchmark::kMillisecond);

// The baseline: a plain line edit of the toolkit holding the same text.
void TypeIntoPlainLineEdit(benchmark::State& state) {
  QLineEdit edit;
  edit.setMaxLength(2 * LongLength);  // room for the typed character
  edit.show();
  (void)QTest::qWaitForWindowExposed(&edit);
  edit.setText(QString(LongLength, QLatin1Char('v')));
  for (auto _ : state) {
    QTest::keyClick(&edit, Qt::Key_X);
    edit.repaint();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    edit.repaint();
  }
}
BENCHMARK(TypeIntoPlainLineEdit)->Unit(benchmark::kMillisecond);

void LayOutLongMessage(benchmark::State& state) {
  const QString message(LongLength, QLatin1Char('x'));
  const QFont font;
  for (auto _ : state) benchmark::DoNotOptimize(WrapErrorBoxText(message, font, 500, 24));
}
BENCHMARK(LayOutLongMessage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  TApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
