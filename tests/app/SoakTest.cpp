// 2,000 posts in a row against one loopback server, mixing text, PNG, JPEG,
// still and animated GIF replies with failing ones (a 404, closes before the
// status line and inside a chunked body). Resident memory after a warm-up and
// at the end must stay within 5 %, and the open file descriptors must come
// back to their count at the start. The figures are printed for the record.
//
// The worker pauses 100 ms after every pass, so 2,000 posts through it would
// take over 200 s. The bulk goes the way the worker goes without the pause:
// one client for the whole run, the reply buffer emptied before each post,
// a body handed to the window's HandleReply on the interface thread, a
// failure shown in the error box. Every 80th post goes through the real
// worker and the Post button.

#include "TestClient.h"
#include "PictureFixtures.h"
#include "SampleThread.h"
#include "ScriptedServer.h"
#include "Unit2.h"
#include "http/TIdHTTP.h"
#include "platform/ErrorBox.h"
#include "platform/TImage.h"
#include "platform/textview/TMemo.h"
#include "platform/TValueListEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace picture_fixtures;
using Clock = std::chrono::steady_clock;

constexpr int Posts = 2000;
constexpr int WarmUpPosts = 200;
constexpr int ThroughWorkerEvery = 80;
constexpr double RssGrowthLimit = 0.05;
constexpr int WaitMs = 5000;

long VmRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      break;
    }
    status.ignore(4096, '\n');
  }
  return value;
}

// The open descriptors, in two counts: event descriptors, which every
// thread with an event loop holds (Qt's painting threads among them), and
// everything else (sockets, pipes, files), which must come back exactly.
struct TFdCount {
  long Events = 0;
  long Others = 0;
};

TFdCount OpenFds() {
  TFdCount count;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    (target == "anon_inode:[eventfd]" ? count.Events : count.Others) += 1;
  }
  return count;
}

bool SameFds(const TFdCount& a, const TFdCount& b) { return a.Events == b.Events && a.Others == b.Others; }

// What the descriptors lead to, for the failure message.
std::string DescribeFds() {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    text += entry.path().filename().string() + "->" + std::filesystem::read_symlink(entry.path(), error).string() + " ";
  }
  return text;
}

// Qt's raster engine fills large areas on threads of Qt's global pool, each
// with an event descriptor of its own, and keeps them for 30 s when idle.
// They are Qt's, not ours: let them go before counting.
void ReleaseQtPoolThreads() { QThreadPool::globalInstance()->waitForDone(WaitMs); }

// Resident memory of an ASan build measures the allocator's quarantine of
// freed blocks, not the program; there, leaks are LeakSanitizer's to find.
constexpr bool ResidentMemoryMeaningful() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

enum class TShown { Text, Picture, Box };

struct TReplyKind {
  const char* Why;
  std::string Reply;
  TShown Shown;
  std::string Text = {};  // for TShown::Text
};

class Soak : public ::testing::Test {
protected:
  void SetUp() override {
    SetErrorPresenter([this](const std::string&, const std::string&) { ++boxes; });
    form = std::make_unique<TForm1>();
    form->show();
    // Counts deliveries without changing what they do.
    form->Worker()->FOnReply = [this](TObject* sender, TMemoryStream& stream) {
      form->HandleReply(sender, stream);
      ++deliveries;
    };
    form->vledtParam->AppendLine("a=1");
    form->edtURL->setText(QString::fromStdString(server.Url("/")));
    server.CountOnly();
  }
  void TearDown() override {
    form.reset();
    SetErrorPresenter({});
  }

  // What the worker does with one request, minus its pause.
  void PostDirectly(TIdHTTP& client, TMemoryStream& reply) {
    TStringList params;
    params.Add("a=1");
    try {
      reply.Clear();
      client.Post(server.Url("/"), params, reply);
      if (reply.Size() > 0) {
        reply.SetPosition(0);
        form->HandleReply(nullptr, reply);
      }
    } catch (const std::exception& failure) {
      ShowErrorBox(failure.what());
    }
  }
  // Through the Post button and the worker: waits for the delivery or box.
  bool PostThroughWorker() {
    const int seen = deliveries + boxes;
    form->btnGet->click();
    return QTest::qWaitFor([&] { return deliveries + boxes > seen; }, WaitMs);
  }
  bool Shows(const TReplyKind& kind, int boxesBefore) const {
    switch (kind.Shown) {
      case TShown::Text:
        return form->memoHTML->Text() == kind.Text && form->pageHTML->currentWidget() == form->tabSource;
      case TShown::Picture:
        return form->imgImage->Picture().Graphic() != nullptr && form->memoHTML->Text().empty() &&
               form->pageHTML->currentWidget() == form->tabImage;
      case TShown::Box:
        return boxes == boxesBefore + 1;
    }
    return false;
  }

  int boxes = 0;
  int deliveries = 0;
  TScriptedServer server;
  std::unique_ptr<TForm1> form;
};

TEST_F(Soak, TwoThousandPostsHoldMemoryAndDescriptorsSteady) {
  const TReplyKind kinds[] = {
      {"text", Ok("plain text"), TShown::Text, "plain text"},
      {"chunked text", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nchunk\r\n0\r\n\r\n", TShown::Text,
       "chunk"},
      {"PNG", Ok(AlphaPng()), TShown::Picture},
      {"JPEG", Ok(SmallJpeg()), TShown::Picture},
      {"GIF", Ok(SingleFrameGif()), TShown::Picture},
      {"animated GIF (its painter thread starts and stops)",
       Ok(AnimatedGif({{Qt::red, 2}, {Qt::green, 2}}, 0)), TShown::Picture},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", TShown::Box},
      {"close before the status line", "", TShown::Box},
      {"close inside a chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", TShown::Box},
      {"text read until the close", "HTTP/1.0 200 OK\r\n\r\nuntil close", TShown::Text, "until close"},
  };
  constexpr int KindCount = static_cast<int>(std::size(kinds));

  TTestClient client;  // one client for the run, as the worker keeps
  client.HandleRedirects = true;
  TMemoryStream reply;
  ReleaseQtPoolThreads();
  const TFdCount fdsAtStart = OpenFds();
  long rssAfterWarmUp = 0;
  int throughWorker = 0;
  int wrong = 0;
  std::string firstWrong;
  const auto start = Clock::now();

  for (int i = 0; i < Posts; ++i) {
    const bool viaWorker = i % ThroughWorkerEvery == ThroughWorkerEvery - 1;
    // The worker's posts step through the kinds too, not always the same one.
    const TReplyKind& kind = kinds[viaWorker ? (i / ThroughWorkerEvery) % KindCount : i % KindCount];
    server.Reply(kind.Reply);
    const int boxesBefore = boxes;
    if (viaWorker) {
      ++throughWorker;
      if (!PostThroughWorker() && firstWrong.empty()) firstWrong = std::string(kind.Why) + ": the worker showed nothing";
    } else {
      PostDirectly(client, reply);
    }
    QApplication::processEvents();  // paints, animation frames, deliveries
    if (!Shows(kind, boxesBefore)) {
      ++wrong;
      if (firstWrong.empty())
        firstWrong = "post " + std::to_string(i) + " (" + kind.Why + (viaWorker ? ", worker" : "") + ")";
    }
    if (i + 1 == WarmUpPosts) {
      ReleaseQtPoolThreads();  // both figures without Qt's idle pool threads
      rssAfterWarmUp = VmRssKiB();
    }
  }
  ReleaseQtPoolThreads();
  const long rssAtEnd = VmRssKiB();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // The last connections end on the server's side a moment after the client's.
  TFdCount fdsAtEnd = OpenFds();
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (!SameFds(fdsAtEnd, fdsAtStart) && Clock::now() < until) {
    QTest::qWait(20);
    ReleaseQtPoolThreads();  // the wait may paint, and so start pool threads again
    fdsAtEnd = OpenFds();
  }

  const double growth = static_cast<double>(rssAtEnd - rssAfterWarmUp) / static_cast<double>(rssAfterWarmUp);
  std::printf("[ soak     ] %d posts (%d through the worker) in %.1f s\n", Posts, throughWorker, seconds);
  std::printf("[ soak     ] VmRSS after %d posts %ld KiB, after %d posts %ld KiB (%+.2f %%)%s\n", WarmUpPosts,
              rssAfterWarmUp, Posts, rssAtEnd, growth * 100.0,
              ResidentMemoryMeaningful() ? "" : " (AddressSanitizer build: not judged)");
  std::printf("[ soak     ] open descriptors at the start %ld (+%ld event), at the end %ld (+%ld event); error boxes %d\n",
              fdsAtStart.Others, fdsAtStart.Events, fdsAtEnd.Others, fdsAtEnd.Events,
              boxes);

  EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
  EXPECT_EQ(fdsAtEnd.Others, fdsAtStart.Others) << DescribeFds();
  // Qt paints on threads of a pool of its own that idle threads leave only
  // after 30 s, each with an event descriptor: at most one per core more.
  // A descriptor lost per post would be hundreds.
  EXPECT_LE(fdsAtEnd.Events, fdsAtStart.Events + QThread::idealThreadCount()) << DescribeFds();
  if (ResidentMemoryMeaningful()) {
    EXPECT_LE(growth, RssGrowthLimit) << rssAfterWarmUp << " KiB -> " << rssAtEnd << " KiB";
  }
  EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(Posts));
}

}  // namespace
