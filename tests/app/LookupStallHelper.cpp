// Runs the program's own window and loop with a resolver that does not
// answer, posts to a name so the worker sits in the look-up, and closes the
// window after the given delay: the test of how the process ends then.
//
//   lookup_stall_helper <close after ms>
//
// Just before the window goes it prints "closing <steady clock ns>", so a
// test can time the close to the process's end. The stand-in resolver never
// answers within the test's bounds; the machine's resolver and its settings
// are not touched.
#include "Unit2.h"
#include "http/HostLookup.h"
#include "platform/TApplication.h"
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

// Longer than any bound of the test: to the test, it never answers.
constexpr auto NoAnswerFor = std::chrono::seconds(60);

THostLookupResult NeverAnswers(const std::string&) {
  std::printf("looking up\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(NoAnswerFor);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int closeAfterMs = std::stoi(argv[1]);
  SetHostLookupFunction(&NeverAnswers);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  auto form = std::make_unique<TForm1>();
  form->show();
  form->edtURL->setText("http://unanswered.test/");
  form->vledtParam->AppendLine("a=1");
  form->btnGet->click();
  QTimer::singleShot(closeAfterMs, form.get(), [&] {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("closing %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    form->close();
  });
  const int code = application.Run();
  form.reset();
  return code;
}
