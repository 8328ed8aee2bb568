// The window's side of what happened on the wire, through real posts to a
// loopback server: the Headers page filled behind the others and in the tab
// order, the curl command of the post's first request, and the corner line
// for each kind of reply.
#include "../platform/ErrorBoxRecorder.h"
#include "PictureFixtures.h"
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "exchange/CurlCommand.h"
#include "exchange/TCornerLine.h"
#include "ScriptedSave.h"
#include "exchange/TExchangePage.h"
#include "platform/TImage.h"
#include "platform/TValueListEditor.h"
#include "platform/textview/TMemo.h"
#include "save/TFileSaver.h"

#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// The longest any one wait may take, in milliseconds. QTest::qWaitFor returns as soon as its
// condition holds, so only a test that is about to fail spends the whole 5 seconds.
constexpr int ExchangeWindowWaitMs = 5000;

// Builds a whole HTTP/1.0 reply, its Content-Length counted from the body: "done" gives 4, and a
// picture with zero bytes in it is counted in full. The status is put in as it stands, so a caller
// can add header lines after it, as "302 Found\r\nLocation: /next" does.
std::string ReplyOf(const std::string& status, const std::string& body) {
  return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ExchangeWindowTest : public ShownWindowTest {
protected:
  // Clears the grid down to the single `line` and clicks the post button, without waiting for any
  // outcome. What the server is to answer must therefore be scripted before the call.
  void PostTo(const std::string& path, const std::string& line = "a=1") {
    while (!form->vledtParam->Strings().Empty()) form->vledtParam->DeleteRow(1);
    form->vledtParam->AppendLine(line);
    form->edtURL->setText(QString::fromStdString(server.Url(path)));
    form->btnGet->click();
  }
  // Waits for the post's outcome and, for a reply with a body, its showing.
  bool WaitForOutcome(TCornerState state) {
    // Looks at the state alone, so it returns at once if the post before ended in the same state.
    // That suits a test's first post; the table of outcomes below waits on the corner's text
    // instead.
    return QTest::qWaitFor([&] { return form->CornerLine().Summary().State == state; }, ExchangeWindowWaitMs);
  }
  std::string Corner() const { return form->CornerLine().Text().toStdString(); }

  TErrorBoxRecorder boxes;
  TScriptedServer server;
};

TEST_F(ExchangeWindowTest, TheHeadersPageComesThirdAndInTheTabOrder) {
  EXPECT_EQ(form->pageHTML->count(), 3);
  EXPECT_EQ(form->pageHTML->widget(2), form->tabHeaders);
  EXPECT_EQ(form->pageHTML->tabText(2), QStringLiteral("&Headers"));
  EXPECT_EQ(form->memoExchange->accessibleName(), QStringLiteral("Exchange"));
  EXPECT_EQ(form->pageHTML->cornerWidget(Qt::TopRightCorner), &form->CornerLine());
  EXPECT_EQ(Corner(), "") << "empty before the first post";

  form->pageHTML->setCurrentWidget(form->tabHeaders);
  form->pageHTML->setFocus(Qt::TabFocusReason);
  // Each Tab goes to whichever widget holds the focus at that moment, since the press before has
  // moved it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->memoExchange);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The grid may hand the focus on to a child of its own, so either the grid or a widget inside it
  // will do.
  EXPECT_TRUE(form->vledtParam->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == form->vledtParam)
      << "then the grid, as from the Source page";
}

TEST_F(ExchangeWindowTest, ThePostsFirstRequestIsCopiedAsTheCommandThatSendsIt) {
  // Replies are used in the order they are queued: the 302 answers the POST, and the 200 answers
  // the GET of /next that follows from it.
  server.Reply(ReplyOf("302 Found\r\nLocation: /next", ""));
  server.Reply(ReplyOf("200 OK", "done"));
  // The name holds an apostrophe and the value is é as two UTF-8 bytes, so the comparison of
  // commands below covers a quote and bytes beyond ASCII.
  PostTo("/first?x=1", "it's=\xC3\xA9");
  ASSERT_TRUE(WaitForOutcome(TCornerState::Replied));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "done"; }, ExchangeWindowWaitMs));
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource) << "the Headers page stays behind";
  const std::string exchange = form->memoExchange->Text();
  EXPECT_NE(exchange.find("POST /first?x=1 HTTP/1.0"), std::string::npos) << exchange;
  EXPECT_NE(exchange.find("GET /next HTTP/1.0"), std::string::npos) << "the redirect's step too: " << exchange;

  // The expected command is built from the bytes the server received, not from the window's
  // record. Request 0 is the POST; the redirect's GET comes after it and must not be the one
  // copied.
  const std::string expected = CurlCommandFor(TWireRequest{"127.0.0.1", server.Port(), server.Requests().at(0)});
  EXPECT_EQ(form->ExchangePage().CurlCommand(), expected) << "the record's first request is the one on the wire";
  form->ExchangePage().CopyCurlCommand();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ExchangeWindowTest, TheCornerLineSaysHowEachPostEnded) {
  const std::string bigGif = picture_fixtures::AnimatedGif({{Qt::red, 10}}, -1, 600);
  // The pane's size is read at run time, and each side is capped at the picture's 600 pixels: a
  // pane of 400 by 700 would give "400 × 600".
  const std::string paneSize = [&] {
    return std::to_string(std::min(600, form->imgImage->width())) + " \u00D7 " +
           std::to_string(std::min(600, form->imgImage->height()));
  }();
  // One post and how the corner must read after it. An empty Reply marks a post that sends
  // nothing, so no answer is queued and no request is awaited for it.
  struct Row {
    const char* Why;
    std::string Reply;
    std::string Line;  // the post's lines
    TCornerState State;
    // Only the two ends are compared, because the figure before " s" can differ from run to run.
    // An empty End matches anything.
    std::string Start, End;  // of the corner's text
  };
  // The rows share one window, so their order counts: the empty body follows a GIF, whose facts
  // would still show if they were not cleared. That GIF is given its length of 14 because its
  // bytes include zeros, where a plain literal would end.
  const Row rows[] = {
      {"a picture larger than the pane: its kind, size and the part shown", ReplyOf("200 OK", bigGif), "a=1",
       TCornerState::Replied, "200 OK \u00B7 ", "GIF 600 \u00D7 600, top-left " + paneSize + " shown"},
      {"a picture the pane shows whole", ReplyOf("200 OK", picture_fixtures::SmallJpeg()), "a=1", TCornerState::Replied,
       "200 OK \u00B7 ", " s \u00B7 JPG 16 \u00D7 16"},
      {"a GIF that ends after its screen descriptor has a size and nothing to draw",
       ReplyOf("200 OK", std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00\x3B", 14)), "a=1", TCornerState::Replied,
       "200 OK \u00B7 ", " s \u00B7 GIF 16 \u00D7 16, no frames"},
      {"an empty body says so, and no picture of the last post", ReplyOf("204 No Content", ""), "a=1",
       TCornerState::Replied, "204 No Content \u00B7 0 B \u00B7 ", " s"},
      {"a body cut short of its length", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n18 bytes of a body", "a=1",
       TCornerState::Replied, "200 OK \u00B7 18 B of 1,000, cut short \u00B7 ", " s"},
      {"a failure", ReplyOf("404 Not Found", "gone"), "a=1", TCornerState::Failed, "Failed \u00B7 ", " s"},
      {"no row with a name", "", "=x", TCornerState::NothingSent, "Nothing sent: no row has a name", ""},
  };
  for (const Row& row : rows) {
    if (!row.Reply.empty()) server.Reply(row.Reply);
    // Counted before the click, as the request may arrive at any time after it; with 3 seen so
    // far, the wait is for a 4th.
    const std::size_t requests = server.Requests().size();
    PostTo("/r", row.Line);
    if (!row.Reply.empty()) {
      ASSERT_TRUE(server.WaitForRequests(requests + 1, std::chrono::milliseconds(ExchangeWindowWaitMs))) << row.Why;
    }
    // The text of the last post reads alike only in its state: each row's
    // text is its own, so the wait ends on this post's. A picture's facts
    // follow the outcome, with the reply's showing.
    const auto reads = [&] {
      const std::string corner = Corner();
      // The size is checked before the subtraction: with an empty corner and an End of 2
      // characters, 0 - 2 would wrap round to a huge position and compare would throw.
      return corner.rfind(row.Start, 0) == 0 && corner.size() >= row.End.size() &&
             corner.compare(corner.size() - row.End.size(), row.End.size(), row.End) == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(reads, ExchangeWindowWaitMs)) << row.Why << ": " << Corner();
    EXPECT_EQ(form->CornerLine().Summary().State, row.State) << row.Why;
    EXPECT_TRUE(form->CornerLine().StopButton()->isHidden()) << row.Why;
  }
}

// The part of a picture the corner line names follows the pane: its size,
// and fitting the picture into it.
TEST_F(ExchangeWindowTest, ThePartShownFollowsThePane) {
  server.Reply(ReplyOf("200 OK", picture_fixtures::AnimatedGif({{Qt::blue, 10}}, -1, 900)));
  PostTo("/big");
  const auto shownPart = [&] {
    // Reads the pane's size at every call, so the text wanted changes with a resize. It takes the
    // pane to be smaller than 900 pixels both ways.
    return "GIF 900 × 900, top-left " + std::to_string(form->imgImage->width()) + " × " +
           std::to_string(form->imgImage->height()) + " shown";
  };
  const auto endsWithShownPart = [&] {
    const std::string corner = Corner(), wanted = shownPart();
    return corner.size() >= wanted.size() && corner.compare(corner.size() - wanted.size(), wanted.size(), wanted) == 0;
  };
  ASSERT_TRUE(QTest::qWaitFor(endsWithShownPart, ExchangeWindowWaitMs)) << Corner();
  const QSize before = form->imgImage->size();
  form->resize(form->size() + QSize(120, 80));
  // Until the layout has run, the old text still matches the old size, and the next check would
  // pass without testing anything.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->imgImage->size() != before; }, ExchangeWindowWaitMs));
  EXPECT_TRUE(QTest::qWaitFor(endsWithShownPart, ExchangeWindowWaitMs)) << Corner() << " for " << shownPart();

  form->imgImage->SetFitInPane(true);
  const QSize fitted = form->imgImage->ShownPart().Shown;
  const std::string wanted =
      "GIF 900 \u00D7 900, fitted to " + std::to_string(fitted.width()) + " \u00D7 " + std::to_string(fitted.height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Corner().find(wanted) != std::string::npos; }, ExchangeWindowWaitMs))
      << Corner() << " for " << wanted;
  form->imgImage->SetFitInPane(false);
}

// Stop is there from the post's start: a server that never answers sends no
// progress to wait for. A Post that sends nothing meanwhile (no row has a
// name) leaves the running post, and its Stop, as they are.
TEST_F(ExchangeWindowTest, APostWaitingForItsReplyIsStoppedByEscape) {
  TScriptedAnswer silent;
  silent.Hold = true;
  server.AddConnection({silent});
  PostTo("/silent");
  ASSERT_TRUE(WaitForOutcome(TCornerState::Posting));
  EXPECT_FALSE(form->CornerLine().StopButton()->isHidden());
  PostTo("/nothing", "=x");
  // The state is Posting already, so waiting for it would end at once; a fixed pause gives a wrong
  // change time to show.
  QTest::qWait(150);
  EXPECT_EQ(form->CornerLine().Summary().State, TCornerState::Posting) << Corner();
  EXPECT_FALSE(form->CornerLine().StopButton()->isHidden());
  form->edtURL->setFocus(Qt::OtherFocusReason);
  // The key goes to the URL field, so Escape has to work without the Stop button having the focus.
  QTest::keyClick(form->edtURL, Qt::Key_Escape);
  ASSERT_TRUE(WaitForOutcome(TCornerState::Stopped)) << Corner();
  EXPECT_TRUE(form->CornerLine().StopButton()->isHidden());
  EXPECT_NE(form->memoExchange->Text().find("stopped after"), std::string::npos) << form->memoExchange->Text();
  // Leaves time for a late error box before checking that none came.
  QTest::qWait(100);
  EXPECT_TRUE(boxes.Boxes.empty());
}

// "Save exchange as…" from the page's menu writes what the page shows, as
// the Source page's text is saved: each break as CR LF.
TEST_F(ExchangeWindowTest, TheExchangeIsSavedAsThePageShowsIt) {
  server.Reply(ReplyOf("200 OK", "saved reply"));
  PostTo("/save");
  ASSERT_TRUE(WaitForOutcome(TCornerState::Replied));
  ASSERT_FALSE(form->memoExchange->Text().empty());

  // mkdtemp writes the name it made over the X's, so this must be an array of its own and not a
  // pointer to a literal.
  char folder[] = "/tmp/exchange-save-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/exchange.txt";
  TScriptedSaveDialog dialog(path);
  TSaveWatch saveWatch(form->Saver());
  QMenu menu;
  // The entries are put into a menu that is never popped up, so no menu loop runs and the action
  // can be triggered directly.
  form->memoExchange->OnContextMenu(menu);
  QAction* save = nullptr;
  for (QAction* action : menu.actions())
    if (action->text() == QString::fromUtf8(TExchangePage::SaveCaption)) save = action;
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  ASSERT_TRUE(saveWatch.WaitForEnd(ExchangeWindowWaitMs) && saveWatch.Written());
  EXPECT_EQ(dialog.Offered.value_or(QString()).toStdString(), TExchangePage::SuggestedName);
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, form->memoExchange->Text());
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
