// The worker as the window sees it: the busy pointer while a post is under
// way, and the reply buffer's memory given back once a reply has been shown.

#include "../platform/ErrorBoxRecorder.h"
#include "SampleThread.h"
#include "ScriptedServer.h"
#include "Unit2.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int WorkerWaitMs = 5000;

bool BusyPointerShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::BusyCursor;
}

std::unique_ptr<TForm1> ShownWindow() {
  auto form = std::make_unique<TForm1>();
  form->show();
  return form;
}

void Post(TForm1& form, const std::string& url) {
  form.vledtParam->AppendLine("a=1");
  form.edtURL->setText(QString::fromStdString(url));
  form.btnGet->click();
}

TScriptedAnswer Answer(std::string bytes, int millisecondsPerByte, bool hold) {
  TScriptedAnswer answer;
  answer.Bytes = std::move(bytes);
  answer.MillisecondsPerByte = millisecondsPerByte;
  answer.Hold = hold;
  return answer;
}

// `count` short lines of text, 64 KiB for 4096.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line of a reply\r\n";
  return text;
}

// How a post under way comes to its end in a row of the table below.
enum class TEnding { ReplyShown, NothingShown, FailureShown, WindowClosed };

TEST(BusyPointer, ShowsWhileAPostIsUnderWayHoweverItEnds) {
  struct Row {
    const char* Why;
    TScriptedAnswer Answer;
    TEnding Ending;
  };
  // The first two answers trickle in slowly, so the post lasts long enough
  // to be seen under way; the last two stay silent until the test ends them.
  const Row rows[] = {
      {"a reply with a body: normal again once it is shown",
       Answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", 40, false), TEnding::ReplyShown},
      {"a reply without a body, which is not delivered",
       Answer("HTTP/1.0 204 No Content\r\n\r\n", 40, false), TEnding::NothingShown},
      {"a failed post: its error box meets a normal pointer", Answer("", 0, true), TEnding::FailureShown},
      {"the window closed during the post: the pointer is not left busy", Answer("", 0, true),
       TEnding::WindowClosed},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    std::optional<bool> busyAtBox;
    SetErrorPresenter([&](const std::string&, const std::string& text) {
      boxes.Boxes.push_back({std::string(), text});
      busyAtBox = BusyPointerShown();
    });
    TScriptedServer server;
    server.AddConnection({r.Answer});
    auto form = ShownWindow();
    ASSERT_FALSE(BusyPointerShown()) << r.Why << ": busy before any post";

    Post(*form, server.Url("/"));
    EXPECT_TRUE(QTest::qWaitFor([] { return BusyPointerShown(); }, WorkerWaitMs)) << r.Why << ": not busy during the post";
    switch (r.Ending) {
      case TEnding::ReplyShown:
        EXPECT_TRUE(QTest::qWaitFor([&] { return !BusyPointerShown(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(form->memoHTML->Text(), "hello") << r.Why;
        break;
      case TEnding::NothingShown:
        EXPECT_TRUE(QTest::qWaitFor([&] { return !BusyPointerShown(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(form->memoHTML->Text(), "") << r.Why;
        break;
      case TEnding::FailureShown:
        // Only a connection the server has taken is ended by its stop.
        ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(WorkerWaitMs))) << r.Why;
        server.Stop();  // the held connection closes: the post fails
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WorkerWaitMs)) << r.Why;
        EXPECT_EQ(busyAtBox, std::optional<bool>(false)) << r.Why;
        EXPECT_FALSE(BusyPointerShown()) << r.Why;
        break;
      case TEnding::WindowClosed:
        form.reset();
        EXPECT_FALSE(BusyPointerShown()) << r.Why;
        break;
    }
    form.reset();
    // Override cursors stack: one left behind would show in every later row.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << r.Why;
  }
}

// Between posts a reply lives in the pane alone: the worker gives the reply
// buffer's memory back as soon as the delivery has returned, however the
// delivery ended, not only before its next post.
TEST(ReplyBuffer, IsReleasedOnceTheDeliveryHasReturned) {
  struct Row {
    const char* Why;
    std::string Body;
    bool FailureShown;
  };
  const Row rows[] = {
      {"a text reply", Lines(4096), false},
      {"a picture reply that fails to load: a GIF cut short", "GIF", true},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TScriptedServer server;
    server.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(r.Body.size()) + "\r\n\r\n" + r.Body);
    auto form = ShownWindow();
    TSampleThread* worker = form->Worker();
    ASSERT_NE(worker, nullptr);

    // The window's own handlers still run; the test only looks on. The
    // buffer is read when the worker reports the post over, which it queues
    // after releasing the buffer, so the read is ordered after the release.
    const TMemoryStream* lent = nullptr;
    std::int64_t sizeLent = 0;
    std::optional<bool> releasedWhenOver;
    const TReplyEvent showReply = worker->FOnReply;
    worker->FOnReply = [&](TObject* sender, TMemoryStream& stream) {
      lent = &stream;
      sizeLent = stream.Size();
      showReply(sender, stream);
    };
    const TPostStateEvent showState = worker->FOnPostState;
    worker->FOnPostState = [&](TObject* sender, bool posting) {
      if (!posting && lent) releasedWhenOver = lent->Memory() == nullptr && lent->Size() == 0;
      showState(sender, posting);
    };

    Post(*form, server.Url("/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedWhenOver.has_value(); }, WorkerWaitMs)) << r.Why;
    EXPECT_EQ(sizeLent, static_cast<std::int64_t>(r.Body.size())) << r.Why;
    EXPECT_TRUE(*releasedWhenOver) << r.Why;
    if (r.FailureShown) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WorkerWaitMs)) << r.Why;
    } else {
      EXPECT_TRUE(boxes.Boxes.empty()) << r.Why;
    }
    form.reset();
  }
}

}  // namespace
