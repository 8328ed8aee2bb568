// A run of posts as a user makes them: through the Post button and the
// worker, 100 ms pause and all, against a loopback server that answers in
// turn with text, a PNG, a JPEG, a 404 and a close before the status line.
// Prints resident memory, threads and open descriptors before the first
// post and after every hundredth, so growth per post shows as a trend.
//
//   post_run_bench [POSTS]   (default 200)

#include "ScriptedServer.h"
#include "ProcessFigures.h"
#include "SampleThread.h"
#include "Unit2.h"
#include "platform/ErrorBox.h"
#include "platform/TApplication.h"
#include "platform/TValueListEditor.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 5000;

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Encoded(const char* format) {
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes.toStdString();
}

void PrintFigures(int posts) {
  // Qt's painting pool keeps idle threads (each with an event descriptor)
  // for 30 s; they are Qt's, so they go before counting.
  QThreadPool::globalInstance()->waitForDone(WaitMs);
  std::printf("%6d posts  VmRSS %7ld KiB  threads %3ld  descriptors %3zu\n", posts, ProcessFigures::ResidentKiB(),
              ProcessFigures::StatusKiB("Threads:"), ProcessFigures::OpenDescriptors());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int posts = argc > 1 ? std::atoi(argv[1]) : 200;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  int boxes = 0;
  int deliveries = 0;
  SetErrorPresenter([&](const std::string&, const std::string&) { ++boxes; });

  TScriptedServer server;
  server.CountOnly();
  const std::vector<std::string> replies = {
      Ok("plain text reply"), Ok(Encoded("PNG")), Ok(Encoded("JPG")),
      "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", "",
  };

  auto form = std::make_unique<TForm1>();
  form->show();
  TSampleThread* worker = form->Worker();
  worker->FOnReply = [&](TObject* sender, TMemoryStream& stream) {
    form->HandleReply(sender, stream);
    ++deliveries;
  };
  form->vledtParam->AppendLine("a=1");
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  QApplication::processEvents();

  PrintFigures(0);
  int lost = 0;
  for (int i = 0; i < posts; ++i) {
    server.Reply(replies[static_cast<std::size_t>(i) % replies.size()]);
    const int seen = deliveries + boxes;
    form->btnGet->click();
    if (!QTest::qWaitFor([&] { return deliveries + boxes > seen; }, WaitMs)) ++lost;
    if ((i + 1) % 100 == 0) PrintFigures(i + 1);
  }
  std::printf("deliveries %d, error boxes %d, posts that showed nothing %d\n", deliveries, boxes, lost);
  form.reset();
  SetErrorPresenter({});
  return lost == 0 ? 0 : 1;
}
