#pragma once
// Benchmark builds only: at the window's first paint, print "painted" and
// quit (after grabbing the window to a PNG when a path is given). The shipped
// program has no such hook.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class TFirstPaintExit : public QObject {
public:
  TFirstPaintExit(QWidget* window, const char* grabPath) : FWindow(window), FGrabPath(grabPath) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !FSeen) {
      FSeen = true;
      std::puts("painted");
      std::fflush(stdout);
      QTimer::singleShot(FGrabPath ? 300 : 0, [this] {
        if (FGrabPath) FWindow->grab().save(QString::fromLocal8Bit(FGrabPath));
        QCoreApplication::quit();
      });
    }
    return false;
  }

private:
  QWidget* FWindow;
  const char* FGrabPath;
  bool FSeen = false;
};
