// The yardstick: a minimal Qt 6 window of the same size, same flags.
#include "FirstPaintExit.h"

#include <QApplication>
#include <QWidget>

int main(int, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QWidget window;
  window.resize(443, 382);
  TFirstPaintExit probe(&window, nullptr);
  window.show();
  return application.exec();
}
