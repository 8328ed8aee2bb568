// Showing a large text reply: wall time from the start of HandleReply until
// the window responds again (the memo painted, then a zero-timer run), for
// the window's memo and for a plain QPlainTextEdit::setPlainText of the same
// bytes with the same settings, alternated in one run. Prints medians and
// their ratio (goal: ours / plain <= 1.0). Runs on the offscreen platform.
//
// Usage: text_display_bench [runs]
#include "Unit2.h"
#include "platform/TApplication.h"
#include "platform/TMemo.h"
#include "platform/TMemoryStream.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MultiLineBytes = 32u << 20;
constexpr std::size_t SingleLineBytes = 10u << 20;

std::string MultiLineText() {
  std::string text;
  text.reserve(MultiLineBytes + 128);
  for (int line = 0; text.size() < MultiLineBytes; ++line)
    text += "<tr><td>row " + std::to_string(line) + "</td><td>some cell text that is long enough</td></tr>\r\n";
  return text;
}

std::string SingleLineText() {
  std::string text;
  text.reserve(SingleLineBytes + 64);
  while (text.size() < SingleLineBytes) text += "<span class=\"w\">word</span> ";
  return text;
}

// Until the window is back in its loop: a paint of the text's view, then a
// zero-timer run by the event loop.
void UntilResponsive(QWidget& view) {
  view.repaint();
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  while (!ran) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double TimeIt(const std::function<void()>& show, QWidget& view) {
  const auto start = std::chrono::steady_clock::now();
  show();
  UntilResponsive(view);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);

  TForm1 form;
  form.show();
  QPlainTextEdit plain;
  plain.setReadOnly(true);
  plain.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  plain.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plain.resize(form.memoHTML->size());
  plain.show();

  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"32 MB multi-line", MultiLineText()}, {"10 MB single line", SingleLineText()}};
  for (const Case& c : cases) {
    TMemoryStream reply;
    reply.Write(c.text.data(), c.text.size());
    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
      form.memoHTML->SetText("reset");
      plain.setPlainText("reset");
      UntilResponsive(*form.memoHTML);
      UntilResponsive(plain);
      ours.push_back(TimeIt(
          [&] {
            reply.SetPosition(0);
            form.HandleReply(nullptr, reply);
          },
          *form.memoHTML));
      theirs.push_back(TimeIt(
          [&] { plain.setPlainText(QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()))); },
          plain));
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("%-18s ours %8.1f ms  plain %8.1f ms  ours/plain %.2f\n", c.name, a, b, a / b);
  }
  return 0;
}
