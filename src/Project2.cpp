// The entry: the application object, the main window, the message loop.
// Nothing of the command line is read: Qt sees the program's name only.

#include "Unit2.h"
#include "platform/TApplication.h"

#include <memory>

int main(int, char** argv) {
  int argc = 1;
  char* programOnly[] = {argv[0], nullptr};
  TApplication application(argc, programOnly);
  auto form = std::make_unique<TForm1>();
  form->show();
  const int code = application.Run();
  form.reset();  // FormDestroy stops the worker
  return code;
}
