// A Post made while a post runs, from the keyboard on a desktop with a
// window manager, as a user makes it: the second request is sent after the
// first, to the URL typed for it, and each reply is shown in turn.
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "platform/ErrorBox.h"
#include "platform/TValueListEditor.h"
#include "platform/textview/TMemo.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

constexpr int PostWaitMs = 5000;

class DesktopPostTest : public ShownWindowTest {
protected:
  void SetUp() override {
    SetErrorPresenter([this](const std::string& text, const std::string&) { boxes += text + "\n"; });
    ShownWindowTest::SetUp();
  }
  void TearDown() override {
    ShownWindowTest::TearDown();
    SetErrorPresenter({});
  }
  // Focuses the URL field and types `url` over what it holds.
  void TypeUrl(const std::string& url) {
    form->edtURL->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->edtURL->hasFocus(); }, PostWaitMs));
    QTest::keyClick(form->edtURL, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->edtURL, QString::fromStdString(url));
  }

  std::string boxes;
  TScriptedServer server;
};

TEST_F(DesktopPostTest, APostMadeWhileAPostRunsIsSentAfterIt) {
  TScriptedAnswer slow;
  slow.Bytes = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
  slow.TrickleAfter = slow.Bytes.size() - 5;
  slow.MillisecondsPerByte = 100;  // the body takes half a second
  server.AddConnection({slow});
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
  form->vledtParam->AppendLine("a=1");

  TypeUrl(server.Url("/first"));
  QTest::keyClick(form->edtURL, Qt::Key_Return);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(PostWaitMs)));
  TypeUrl(server.Url("/second"));
  QTest::keyClick(form->edtURL, Qt::Key_P, Qt::AltModifier);

  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "first"; }, PostWaitMs))
      << "the running post's reply is shown";
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::milliseconds(PostWaitMs))) << "the second Post was lost";
  EXPECT_EQ(server.Requests()[1].rfind("POST /second HTTP/1.0\r\n", 0), 0u) << server.Requests()[1];
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "second"; }, PostWaitMs));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(boxes, "");
}

}  // namespace
