// Runs the program's own window and loop, posts to the server on the given
// port and closes the window after the given delay: the test of how the
// process ends. (The shipped entry reads no command line; this one must.)
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TValueListEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string port = argv[1];
  const int closeAfterMs = std::stoi(argv[2]);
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
  QTimer::singleShot(closeAfterMs, form.get(), [&] { form->close(); });
  const int code = application.Run();
  form.reset();
  return code;
}
