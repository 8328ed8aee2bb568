// What happened on the wire, on a desktop with a window manager: the Headers
// page by its accelerator after a post, Stop by Escape and by the button in
// the middle of a trickling reply (no box, the panes as they were, the next
// Post at once), and the record a failed post leaves.
#include "../platform/ErrorBoxRecorder.h"
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "exchange/TCornerLine.h"
#include "exchange/TExchangePage.h"
#include "find/TMemoFinder.h"
#include "platform/TValueListEditor.h"
#include "platform/textview/TMemo.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int ExchangeWaitMs = 5000;
// The trickling reply's pause before each body byte: a stop that takes
// effect before the next byte was not waiting for one.
constexpr int TrickleMs = 1000;

std::string OkReply(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class DesktopExchangeTest : public ShownWindowTest {
protected:
  void SetUp() override {
    ShownWindowTest::SetUp();
    form->vledtParam->AppendLine("a=1");
  }
  void Post(const std::string& path) {
    form->edtURL->setText(QString::fromStdString(server.Url(path)));
    form->btnGet->click();
  }
  TCornerState State() const { return form->CornerLine().Summary().State; }
  bool WaitForState(TCornerState state, int ms = ExchangeWaitMs) {
    return QTest::qWaitFor([&] { return State() == state; }, ms);
  }
  std::string Exchange() const { return form->memoExchange->Text(); }

  TErrorBoxRecorder boxes;
  TScriptedServer server;
};

TEST_F(DesktopExchangeTest, AltHShowsTheHeadersPageAfterAPost) {
  server.Reply(OkReply("hello"));
  Post("/form");
  ASSERT_TRUE(WaitForState(TCornerState::Replied));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "hello"; }, ExchangeWaitMs));
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource) << "the Headers page is filled behind";
  EXPECT_NE(Exchange().find("POST /form HTTP/1.0"), std::string::npos) << Exchange();
  EXPECT_TRUE(form->CornerLine().Text().startsWith(QStringLiteral("200 OK")))
      << form->CornerLine().Text().toStdString();

  form->edtURL->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(form.get(), Qt::Key_H, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->pageHTML->currentWidget() == form->tabHeaders; }, ExchangeWaitMs));
  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(form->ExchangePage().Finder().IsOpen()) << "Ctrl+F finds in the Headers page";
  EXPECT_TRUE(boxes.Boxes.empty());
}

// Each way of stopping, in the middle of a body that comes a byte a second.
TEST_F(DesktopExchangeTest, EscapeAndTheStopButtonEndATricklingPost) {
  struct Row {
    const char* Why;
    std::function<void()> Stop;
  };
  const auto escapeIn = [this](QWidget* control) {
    return [this, control] {
      control->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
  };
  const Row rows[] = {
      {"Escape in the URL field", escapeIn(form->edtURL)},
      {"Escape on the Post button", escapeIn(form->btnGet)},
      {"Escape in the text pane", escapeIn(form->memoHTML)},
      {"the Stop button", [this] { QTest::mouseClick(form->CornerLine().StopButton(), Qt::LeftButton); }},
  };
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
  int reply = 0;
  for (const Row& row : rows) {
    const std::string shown = "shown " + std::to_string(reply++);
    server.Reply(OkReply(shown));
    Post("/before");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == shown; }, ExchangeWaitMs)) << row.Why;
    ASSERT_TRUE(WaitForState(TCornerState::Replied)) << row.Why;

    server.AddConnection(
        {TScriptedAnswer{head + std::string(100, 'x'), std::string::npos, TrickleMs, head.size() + 1}});
    Post("/trickle");
    // Under way, with the first body byte in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return State() == TCornerState::Posting && form->CornerLine().Summary().BodyBytes > 0; }, ExchangeWaitMs))
        << row.Why;
    EXPECT_TRUE(form->CornerLine().StopButton()->isVisible()) << row.Why;
    const auto asked = std::chrono::steady_clock::now();
    row.Stop();
    ASSERT_TRUE(WaitForState(TCornerState::Stopped, TrickleMs)) << row.Why;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::printf("%s: stopped after %lld ms\n", row.Why, static_cast<long long>(took.count()));
    EXPECT_LT(took.count(), TrickleMs) << row.Why << ": the stop waited for a byte";
    EXPECT_FALSE(form->CornerLine().StopButton()->isVisible()) << row.Why;
    EXPECT_NE(Exchange().find("stopped after"), std::string::npos) << row.Why << ": " << Exchange();
    QTest::qWait(200);  // a box would be up by now
    EXPECT_TRUE(boxes.Boxes.empty()) << row.Why << ": " << (boxes.Boxes.empty() ? "" : boxes.Boxes[0].Text);
    EXPECT_EQ(form->memoHTML->Text(), shown) << row.Why << ": the panes keep the last reply";
  }
  // The next Post goes out at once.
  server.Reply(OkReply("after"));
  Post("/after");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "after"; }, ExchangeWaitMs));
}

// The cell editor and the find bar keep their own Escape, also during a post.
TEST_F(DesktopExchangeTest, EscapeInTheCellEditorOrTheFindBarStopsNothing) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
  server.AddConnection({TScriptedAnswer{head + std::string(100, 'x'), std::string::npos, TrickleMs, head.size() + 1}});
  Post("/trickle");
  ASSERT_TRUE(WaitForState(TCornerState::Posting));
  struct Row {
    const char* Why;
    std::function<QWidget*()> Focus;
  };
  const Row rows[] = {
      {"the grid's cell editor",
       [this]() -> QWidget* {
         form->vledtParam->setFocus(Qt::OtherFocusReason);
         form->vledtParam->setCurrentIndex(form->vledtParam->model()->index(0, 1));
         QApplication::processEvents();
         return QApplication::focusWidget();
       }},
      {"the find bar",
       [this]() -> QWidget* {
         form->FindInText();
         return QApplication::focusWidget();
       }},
  };
  for (const Row& row : rows) {
    QWidget* focus = row.Focus();
    ASSERT_NE(focus, nullptr) << row.Why;
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::qWait(300);
    EXPECT_EQ(State(), TCornerState::Posting) << row.Why;
  }
  QTest::mouseClick(form->CornerLine().StopButton(), Qt::LeftButton);
  EXPECT_TRUE(WaitForState(TCornerState::Stopped));
}

TEST_F(DesktopExchangeTest, AFailedPostLeavesItsRecord) {
  server.Reply("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 17\r\n\r\nthe stack trace\r\n");
  Post("/fails");
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Boxes.size() == 1; }, ExchangeWaitMs)) << "the box as ever";
  ASSERT_TRUE(WaitForState(TCornerState::Failed));
  const std::string exchange = Exchange();
  EXPECT_NE(exchange.find("POST /fails HTTP/1.0"), std::string::npos) << exchange;
  EXPECT_NE(exchange.find("the stack trace"), std::string::npos) << "the failing reply's body: " << exchange;
  const std::string lastLine = exchange.substr(exchange.rfind("\r\n", exchange.size() - 3) + 2);
  std::string message = boxes.Boxes[0].Text;
  if (!message.empty() && message.back() == '.') message.pop_back();  // the box's own period
  EXPECT_NE(lastLine.find(message), std::string::npos) << "the failure's message last: " << lastLine;
  EXPECT_TRUE(form->CornerLine().Text().startsWith(QStringLiteral("Failed")))
      << form->CornerLine().Text().toStdString();
}

}  // namespace
