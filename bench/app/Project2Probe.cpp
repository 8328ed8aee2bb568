// The program's window and loop as the entry builds them, quitting at the
// first paint (see FirstPaintExit.h). Argument: optional PNG path to grab to.
#include "FirstPaintExit.h"
#include "Unit2.h"
#include "platform/TApplication.h"

#include <memory>

int main(int argc, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  auto form = std::make_unique<TForm1>();
  TFirstPaintExit probe(form.get(), argc > 1 ? argv[1] : nullptr);
  form->show();
  const int code = application.Run();
  form.reset();
  return code;
}
