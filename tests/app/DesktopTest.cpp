// The window's paths that open boxes or move the focus, on a desktop with a
// window manager: there a modal box takes the focus from the cell editor,
// which the offscreen platform never does.
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "TWarningLog.h"
#include "Unit2.h"
#include "http/HttpErrors.h"
#include "platform/ErrorBox.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"
#include "find/TFindBar.h"
#include "save/TFileSaver.h"
#include "ScriptedSave.h"
#include "platform/textview/TMemo.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QScrollBar>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// A property of a native window as the window manager sees it.
std::string XProperty(WId window, const char* name) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window), QString::fromLatin1(name)});
  if (!xprop.waitForFinished(WaitMs)) return {};
  return xprop.readAllStandardOutput().trimmed().toStdString();
}

// Asks the window manager to bring the window back and activate it, as a
// task bar or pager does when the user picks the window (_NET_ACTIVE_WINDOW
// with source 2, the EWMH's "pager").
void ActivateAsATaskBarDoes(WId window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char Name[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof Name - 1, Name), nullptr);
  if (!atom) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = atom->atom;
  message.data.data32[0] = 2;  // from a pager, on the user's behalf
  message.data.data32[1] = XCB_CURRENT_TIME;
  std::free(atom);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

bool Iconic(WId window) { return XProperty(window, "WM_STATE").find("Iconic") != std::string::npos; }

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
  const std::string scale = std::getenv("QT_SCALE_FACTOR") ? std::getenv("QT_SCALE_FACTOR") : "1";
  if (scale == "2") {
    EXPECT_EQ(frame.right(), 799) << "moved left just enough";
    EXPECT_EQ(frame.bottom(), 599) << "moved up just enough";
  } else if (scale == "1") {
    EXPECT_EQ(frame.topLeft(), QPoint(420, 410)) << "the design position";
  }
  // At 1.5 the screen is 1067 x 800 and the frame, rounded to whole pixels
  // of the screen, once ended 4 pixels below it: the frame in the screen's
  // own pixels, as the window manager reports it, lies on it too.
  const std::string extents = XProperty(form->winId(), "_NET_FRAME_EXTENTS");
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(extents.c_str(), "%*[^=]= %d, %d, %d, %d", &left, &right, &top, &bottom), 4) << extents;
  const qreal ratio = form->devicePixelRatioF();
  const QPoint origin = form->mapToGlobal(QPoint(0, 0));
  const int nativeBottom = static_cast<int>(std::lround((origin.y() + form->height()) * ratio)) + bottom;
  const int nativeRight = static_cast<int>(std::lround((origin.x() + form->width()) * ratio)) + right;
  EXPECT_LE(nativeBottom, static_cast<int>(std::lround((available.y() + available.height()) * ratio)))
      << "the frame's bottom edge in screen pixels";
  EXPECT_LE(nativeRight, static_cast<int>(std::lround((available.x() + available.width()) * ratio)))
      << "the frame's right edge in screen pixels";
}

}  // namespace

namespace {

// Faults once seen on a desktop, each a row that sets up what showed it and
// says what is wrong, if anything.
class DesktopFaults : public DesktopWindowTest {
protected:
  // A box for a 404 is a dialog of the window for the window manager: its
  // WM_TRANSIENT_FOR is the window (not Qt's hidden leader window), it comes
  // up centred over the window, and minimising it takes the window along,
  // whose return brings the box back. Openbox keeps a minimise button on
  // every dialog whatever the dialog asks for; there it must not strand the
  // window without its box.
  std::string InspectOwnedBox(QDialog& dialog) {
    QDialog* box = &dialog;
    std::string wrong;
    const std::string transient = XProperty(box->winId(), "WM_TRANSIENT_FOR");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0x%llx", static_cast<unsigned long long>(form->winId()));
    const std::string type = XProperty(box->winId(), "_NET_WM_WINDOW_TYPE");
    const std::string actions = XProperty(box->winId(), "_NET_WM_ALLOWED_ACTIONS");
    const QPoint offset = box->frameGeometry().center() - form->frameGeometry().center();
    if (transient.find(wanted) == std::string::npos)
      return "WM_TRANSIENT_FOR is not the window " + std::string(wanted) + ": " + transient;
    if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos) return "not a dialog: " + type;
    if (actions.find("MAXIMIZE") != std::string::npos) return "the box can be maximised: " + actions;
    if (offset.manhattanLength() > 4)
      return "the box at " + std::to_string(box->frameGeometry().center().x()) + "," +
             std::to_string(box->frameGeometry().center().y()) + " is not centred over the window at " +
             std::to_string(form->frameGeometry().center().x()) + "," + std::to_string(form->frameGeometry().center().y());
    box->windowHandle()->showMinimized();  // as the title bar's button asks the window manager
    if (!QTest::qWaitFor([&] { return Iconic(box->winId()) && Iconic(form->winId()); }, WaitMs))
      return "the box went without the window";
    ActivateAsATaskBarDoes(form->winId());
    if (!QTest::qWaitFor([&] { return !Iconic(form->winId()); }, WaitMs)) return "the window did not come back";
    if (!QTest::qWaitFor([&] { return !Iconic(box->winId()) && box->isVisible(); }, WaitMs))
      return "the window came back without its box: " + XProperty(box->winId(), "WM_STATE") + " " +
             XProperty(box->winId(), "_NET_WM_STATE") + " visible " + std::to_string(box->isVisible());
    return wrong;
  }

  std::string BoxGoesAndComesBackWithTheWindow() {
    TScriptedServer server;
    server.Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    form->vledtParam->AppendLine("a=1");
    form->edtURL->setText(QString::fromStdString(server.Url("/missing")));
    // The box runs its own loop inside the delivery: it is looked at from
    // a timer that fires in that loop.
    std::string wrong = "no box came up";
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (answered || !box || !box->isVisible() || QApplication::activeWindow() != box) return;
      answered = true;
      poll.stop();
      wrong = InspectOwnedBox(*box);
      box->windowHandle()->showNormal();
      box->accept();
    });
    poll.start(20);
    form->btnGet->click();
    (void)QTest::qWaitFor([&] { return answered; }, 4 * WaitMs);
    QApplication::processEvents();
    return wrong;
  }

  // A post to port 0 is refused before any connect: the box says why, and is
  // wide enough for its caption in the title bar.
  std::string PortZeroBoxReadsAndKeepsItsCaption() {
    TBoxAnswerer answerer({TAnswer::Enter});
    form->vledtParam->AppendLine("a=1");
    form->edtURL->setText("http://127.0.0.1:0/echo");
    form->btnGet->click();
    if (!answerer.WaitForBoxes(1)) return "no box came up";
    const auto& seen = answerer.Seen[0];
    if (!seen.Text.contains(QString::fromLatin1(EIdPortRequired::PortRequiredText)))
      return "the box shows \"" + seen.Text.toStdString() + "\", not why port 0 was refused";
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    if (seen.Frame.width() < title.horizontalAdvance(seen.Caption) + 2 * title.height())
      return "the box is " + std::to_string(seen.Frame.width()) + " px wide, too narrow for its caption";
    return {};
  }

  // Five rows show the vertical scroll bar; a click into each Value cell
  // leaves the names where they are, and opens one editor.
  std::string GridNeverShiftsAndOpensOneEditor() {
    TValueListEditor& grid = *form->vledtParam;
    for (int i = 1; i <= 5; ++i) grid.AppendLine("r" + std::to_string(i) + "=");
    if (!QTest::qWaitFor([&] { return grid.verticalScrollBar()->isVisible(); }, WaitMs))
      return "five rows showed no vertical scroll bar";
    TWarningLog warnings;
    for (int row = 0; row < 5; ++row) {
      const QModelIndex value = grid.model()->index(row, 1);
      grid.scrollTo(value);
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualRect(value).center());
      QApplication::processEvents();
      if (grid.columnWidth(0) + grid.columnWidth(1) != grid.viewport()->width())
        return "the columns do not fill the client width after a click in row " + std::to_string(row + 1);
      if (grid.horizontalScrollBar()->value() != 0 || grid.visualRect(grid.model()->index(row, 0)).left() != 0)
        return "the grid shifted sideways after a click in row " + std::to_string(row + 1);
    }
    for (const std::string& line : warnings.Lines)
      if (line.find("editing failed") != std::string::npos) return "Qt printed: " + line;
    return {};
  }

  // Shrunk as far as the window manager lets the user, nothing overlaps.
  std::string LeastSizeHolds() {
    const QSize least = form->minimumSize();
    form->resize(150, 120);
    if (!QTest::qWaitFor([&] { return form->size() == least; }, WaitMs)) return "the window did not stop at its least size";
    const std::vector<QWidget*> controls = {form->lblURL, form->edtURL, form->btnGet, form->pageHTML,
                                            form->vledtParam, form->btnAdd, form->btnDelete};
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j)
        if (controls[i]->geometry().intersects(controls[j]->geometry()))
          return controls[i]->objectName().toStdString() + " overlaps " + controls[j]->objectName().toStdString();
    return {};
  }

  // Tabbing onto Post changes how it looks, though it is the default button.
  std::string FocusShowsOnPost() {
    form->edtURL->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const QImage without = form->btnGet->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() != form->btnGet) return "Tab did not reach Post";
    const QImage with = form->btnGet->grab().toImage();
    return with == without ? "Post looks the same with the focus as without it" : "";
  }
};

TEST_F(DesktopFaults, EachStaysMended) {
  struct Row {
    const char* why;
    std::function<std::string()> check;  // what is wrong, or empty
  };
  const Row rows[] = {
      {"a 404's box belongs to the window: transient for it, centred, minimised and restored with it",
       [this] { return BoxGoesAndComesBackWithTheWindow(); }},
      {"a post to port 0 shows readable text, in a box as wide as its caption needs",
       [this] { return PortZeroBoxReadsAndKeepsItsCaption(); }},
      {"with a vertical scroll bar no click shifts the grid, and each opens one editor",
       [this] { return GridNeverShiftsAndOpensOneEditor(); }},
      {"the window stops at a least size where nothing overlaps", [this] { return LeastSizeHolds(); }},
      {"the focus on Post shows", [this] { return FocusShowsOnPost(); }},
  };
  for (const Row& r : rows) {
    SetUp();  // a fresh window per row
    EXPECT_EQ(r.check(), "") << r.why;
    ShownWindowTest::TearDown();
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
  TScriptedSaveDialog dialog(folder + "/gone/reply.txt");
  TBoxAnswerer answerer({TAnswer::Enter});
  TSaveWatch save(form->Saver());
  QTest::keyClick(form->memoHTML, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(save.WaitForEnd(WaitMs));
  ASSERT_EQ(answerer.Seen.size(), 1u);
  // The box wraps long lines.
  const QString text = QString(answerer.Seen[0].Text).replace(u'\n', u' ');
  EXPECT_TRUE(text.contains(QString::fromLatin1(std::strerror(ENOENT)))) << text.toStdString();
  EXPECT_EQ(::rmdir(folder.c_str()), 0) << "the folder is left empty";
}

}  // namespace
