// Runs the program's own window and loop, posts to the server on the given
// port and closes the window after the given delay: the test of how the
// process ends. (The shipped entry reads no command line; this one must.)
//
//   close_helper <port|0> <close after ms> [queued]
//
// Just before the window goes it prints "closing <steady clock ns>", so a
// test can time the close to the process's end (the steady clock is the
// system-wide CLOCK_MONOTONIC, the same in both processes). With "queued"
// the interface thread runs no loop at all: it sleeps while the worker
// posts and queues its delivery, then destroys the window, as the exit does
// once the loop has ended; it also prints "delivered <0|1>", whether the
// reply reached the window before the close (it must not have, or the case
// tested nothing).
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/textview/TMemo.h"
#include "platform/TValueListEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

void PrintCloseStamp() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::printf("closing %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string port = argv[1];
  const int closeAfterMs = std::stoi(argv[2]);
  const bool queued = argc > 3 && std::string(argv[3]) == "queued";
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  auto form = std::make_unique<TForm1>();
  form->show();
  if (port != "0") {
    form->edtURL->setText(QString::fromStdString("http://127.0.0.1:" + port + "/"));
    form->vledtParam->AppendLine("a=1");
    form->btnGet->click();
  }
  if (queued) {
    std::this_thread::sleep_for(std::chrono::milliseconds(closeAfterMs));
    std::printf("delivered %d\n", form->memoHTML->Text().empty() ? 0 : 1);
    PrintCloseStamp();
    form.reset();
    return 0;
  }
  QTimer::singleShot(closeAfterMs, form.get(), [&] {
    PrintCloseStamp();
    form->close();
  });
  const int code = application.Run();
  form.reset();
  return code;
}
