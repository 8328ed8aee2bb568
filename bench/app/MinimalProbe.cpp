// The yardstick: a minimal Qt 6 window of the same size with one label, so
// that it loads the fonts any window with text needs; same flags.
#include "FirstPaintExit.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QWidget window;
  window.resize(443, 382);
  QLabel label(QStringLiteral("&URL"), &window);
  label.move(8, 8);
  TFirstPaintExit probe(&window, nullptr);
  window.show();
  return application.exec();
}
