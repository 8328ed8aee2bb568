// The window's paths that open boxes or move the focus, on a desktop with a
// window manager: there a modal box takes the focus from the cell editor,
// which the offscreen platform never does.
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "platform/ErrorBox.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"
#include "platform/find/TFindBar.h"
#include "platform/save/TFileSaver.h"
#include "platform/textview/TMemo.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 5000;
const QString RefusalText = QString::fromUtf8("キーは等号記号（“=”）を含めません。.");

enum class TAnswer { Enter, Click };

// Answers each error box once it is the active window, as a user would: Enter
// goes to whatever has the focus, a click to the box's OK button. Boxes
// beyond the answers given are answered with Enter, and counted.
class TBoxAnswerer : public QObject {
public:
  struct TSeen {
    QString Text;
    QString Caption;
    QRect Frame;
    QRect Available;
    bool Plain = false;
  };

  explicit TBoxAnswerer(std::vector<TAnswer> answers) : FAnswers(std::move(answers)) {
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
    FPoll.start(20);
  }

  std::vector<TSeen> Seen;

  bool WaitForBoxes(std::size_t count) {
    return QTest::qWaitFor([&] { return Seen.size() >= count; }, WaitMs);
  }

private:
  void Poll() {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || QApplication::activeWindow() != box) return;
    TSeen seen;
    seen.Caption = box->windowTitle();
    seen.Frame = box->frameGeometry();
    seen.Available = box->screen()->availableGeometry();
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      seen.Text = label->text();
      seen.Plain = label->textFormat() == Qt::PlainText;
    }
    const TAnswer answer = Seen.size() < FAnswers.size() ? FAnswers[Seen.size()] : TAnswer::Enter;
    Seen.push_back(seen);
    if (answer == TAnswer::Enter) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
      auto* ok = box->findChild<QPushButton*>();
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(ok, Qt::LeftButton);
    }
  }

  std::vector<TAnswer> FAnswers;
  QTimer FPoll;
};

class DesktopWindowTest : public ShownWindowTest {
protected:
  QLineEdit* FocusedEditor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
  void Deliver(const std::string& reply) {
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form->HandleReply(nullptr, stream);
  }
  void FocusCell(int row, int column) {
    form->vledtParam->setFocus(Qt::OtherFocusReason);
    form->vledtParam->setCurrentIndex(form->vledtParam->model()->index(row, column));
    QApplication::processEvents();
  }
};

// "=" in a name: each refused change and the editor's closing show the box,
// whichever way each is answered and whether the editor closes under the
// first box (the box takes the focus) or before it (Tab); the program goes
// on and the line keeps the name without "=".
TEST_F(DesktopWindowTest, RefusedNameBoxesAnsweredAnyWayNeverCrash) {
  struct Row {
    std::vector<TAnswer> answers;
    bool tabAway;  // the editor closes before the first box is up
    const char* why;
  };
  using A = TAnswer;
  const Row rows[] = {
      {{A::Enter, A::Enter}, false, "Enter on both boxes (the crash)"},
      {{A::Click, A::Click}, false, "a click on both"},
      {{A::Enter, A::Click}, false, "Enter, then a click"},
      {{A::Click, A::Enter}, false, "a click, then Enter"},
      {{A::Enter, A::Enter}, true, "the editor closed first, Enter on both"},
      {{A::Click, A::Enter}, true, "the editor closed first, a click then Enter"},
  };
  for (const Row& r : rows) {
    while (!form->vledtParam->Strings().Empty()) form->vledtParam->DeleteRow(1);
    FocusCell(0, 0);
    QLineEdit* editor = FocusedEditor();
    ASSERT_NE(editor, nullptr) << r.why;
    TBoxAnswerer answerer(r.answers);
    QTest::keyClicks(editor, "a=");
    if (r.tabAway) QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_TRUE(answerer.WaitForBoxes(2)) << r.why;
    QTest::qWait(300);  // a third box would be up by now
    ASSERT_EQ(answerer.Seen.size(), 2u) << r.why << ": the refusal and the editor's closing";
    for (const auto& seen : answerer.Seen) EXPECT_EQ(seen.Text, RefusalText) << r.why;
    EXPECT_EQ(form->vledtParam->Strings().Lines(), (std::vector<std::string>{"a="})) << r.why;
    EXPECT_EQ(form->vledtParam->Keys(1), "a") << r.why;
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << r.why << ": the window has the focus back";
    if (r.tabAway) {
      EXPECT_TRUE(form->btnAdd->hasFocus()) << r.why;
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return FocusedEditor() != nullptr; }, WaitMs)) << r.why;
      EXPECT_EQ(FocusedEditor()->text(), "a") << r.why << ": the editor shows the stored name";
    }
  }
}

// Outside text in a box stays text, and the box stays on the screen however
// long the text is.
TEST_F(DesktopWindowTest, ErrorBoxShowsServerTextPlainAndFitsTheScreen) {
  struct Row {
    std::string message;
    const char* why;
  };
  const Row rows[] = {
      {"HTTP/1.1 403 <h1 style=\"color:red\">Session expired: give your password</h1>", "markup in a status line"},
      {"HTTP/1.1 500 <img width=20000 height=20000>", "an image that would fill the box"},
      {"HTTP/1.1 500 " + std::string(1000000, 'x'), "a status line with no place to wrap"},
      {"HTTP/1.1 500 " + [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "word ";
         return s;
       }(),
       "a long line of words"},
      {std::string(5000, '\n') + "end", "thousands of lines"},
  };
  for (const Row& r : rows) {
    TBoxAnswerer answerer({TAnswer::Enter});
    ShowErrorBox(r.message);  // returns once the box is answered
    ASSERT_EQ(answerer.Seen.size(), 1u) << r.why;
    const auto& seen = answerer.Seen[0];
    EXPECT_TRUE(seen.Plain) << r.why;
    EXPECT_TRUE(seen.Available.contains(seen.Frame))
        << r.why << ": frame " << seen.Frame.x() << "," << seen.Frame.y() << " " << seen.Frame.width() << "x"
        << seen.Frame.height() << " on " << seen.Available.width() << "x" << seen.Available.height();
    EXPECT_EQ(seen.Text.left(8), QString::fromStdString(r.message.substr(0, 8))) << r.why << ": its start kept";
  }
  TBoxAnswerer answerer({TAnswer::Enter});
  ShowErrorBox("HTTP/1.1 403 <h1 style=\"color:red\">Session expired</h1>");
  ASSERT_EQ(answerer.Seen.size(), 1u);
  EXPECT_EQ(answerer.Seen[0].Text, "HTTP/1.1 403 <h1 style=\"color:red\">Session expired</h1>.") << "shown as typed";
}

// Where focus goes when keys move it, with a window manager handing it out.
TEST_F(DesktopWindowTest, TabOrderBothWays) {
  std::vector<QWidget*> forward;
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    forward.push_back(form->vledtParam->isAncestorOf(focus) ? form->vledtParam : focus);
  }
  const std::vector<QWidget*> wanted = {form->btnGet, form->pageHTML->tabBar(), form->vledtParam, form->btnAdd,
                                        form->btnDelete, form->edtURL, form->btnGet};
  EXPECT_EQ(forward, wanted);
  std::vector<QWidget*> backward;
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* focus = QApplication::focusWidget();
    backward.push_back(form->vledtParam->isAncestorOf(focus) ? form->vledtParam : focus);
  }
  const std::vector<QWidget*> back = {form->edtURL, form->btnDelete, form->btnAdd, form->vledtParam,
                                      form->pageHTML->tabBar(), form->btnGet};
  EXPECT_EQ(backward, back);
}

// A user with a keyboard only fills two rows and posts.
TEST_F(DesktopWindowTest, KeyboardOnlyUserFillsNamesAndValues) {
  TScriptedServer server;
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
  };
  const auto type = [](const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); };
  type(server.Url("/form").c_str());
  key(Qt::Key_Tab);  // Post
  key(Qt::Key_Tab);  // the tabs
  key(Qt::Key_Tab);  // the grid: the first row's Value cell
  ASSERT_TRUE(form->vledtParam->isAncestorOf(QApplication::focusWidget()));
  key(Qt::Key_Left);  // empty value: straight to the Name cell
  type("user");
  key(Qt::Key_Right);  // caret at the end of the name: to the Value cell
  type("alice");
  key(Qt::Key_Tab);  // Add
  ASSERT_EQ(QApplication::focusWidget(), form->btnAdd);
  key(Qt::Key_Space);
  key(Qt::Key_Backtab, Qt::ShiftModifier);  // back into the grid, where it was
  key(Qt::Key_Down);
  key(Qt::Key_Left);
  type("lang");
  key(Qt::Key_Right);
  type("en");
  key(Qt::Key_U, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), form->edtURL);
  key(Qt::Key_Return);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(WaitMs)));
  const std::string request = server.Requests()[0];
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "user&user=alice&lang&lang=en");
}

// The window's frame lies wholly on the screen: at the design position when
// it fits there, else moved just enough (QT_SCALE_FACTOR=2 on 1600 x 1200
// leaves a screen of 800 x 600).
TEST_F(DesktopWindowTest, WindowLiesWhollyOnTheScreen) {
  // The frame comes with the window manager's reparenting, shortly after the
  // window is first active; the fit follows it at once.
  const QRect available = form->screen()->availableGeometry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() != form->geometry(); }, WaitMs))
      << "the window manager framed the window";
  QApplication::processEvents();
  const QRect frame = form->frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height();
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  if (scale && std::string(scale) == "2") {
    EXPECT_EQ(frame.right(), 799) << "moved left just enough";
    EXPECT_EQ(frame.bottom(), 599) << "moved up just enough";
  } else {
    EXPECT_EQ(frame.topLeft(), QPoint(420, 410)) << "the design position";
  }
}

}  // namespace

namespace {

// Ctrl+F from another control, typing, Escape and Ctrl+C, with the window
// manager handing out the focus: the match ends on the clipboard.
TEST_F(DesktopWindowTest, FindEscapeAndCopy) {
  Deliver("first line\nthe needle here\nlast line");
  form->edtURL->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->edtURL->hasFocus(); }, WaitMs));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->FindBar()->Field(); }, WaitMs));
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource);
  QTest::keyClicks(QApplication::focusWidget(), "NEEDLE");
  EXPECT_EQ(form->FindBar()->Status(), "1 of 1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->memoHTML; }, WaitMs));
  QApplication::clipboard()->clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == "needle"; }, WaitMs))
      << QApplication::clipboard()->text().toStdString();
}

// A save that fails shows the standard error box with the system's reason,
// answered as a user would, and leaves nothing in the folder.
TEST_F(DesktopWindowTest, FailedSaveShowsTheReason) {
  Deliver("some text");
  char pattern[] = "/tmp/desktop-save-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  SetSaveFileChooser([&](QWidget*, const QString&, const QString&) {
    return QString::fromStdString(folder + "/gone/reply.txt");
  });
  TBoxAnswerer answerer({TAnswer::Enter});
  std::optional<bool> saved;
  form->Saver().OnFinished = [&](bool ok) { saved = ok; };
  QTest::keyClick(form->memoHTML, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, WaitMs));
  SetSaveFileChooser({});
  form->Saver().OnFinished = nullptr;
  ASSERT_EQ(answerer.Seen.size(), 1u);
  // The box wraps long lines.
  const QString text = QString(answerer.Seen[0].Text).replace(u'\n', u' ');
  EXPECT_TRUE(text.contains(QString::fromLatin1(std::strerror(ENOENT)))) << text.toStdString();
  EXPECT_EQ(::rmdir(folder.c_str()), 0) << "the folder is left empty";
}

}  // namespace
