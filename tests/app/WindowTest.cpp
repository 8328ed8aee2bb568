/*
 * Drives the real main window through its own widgets and checks what a scripted local server
 * receives and what the window then shows. A test scripts the replies first, then fills the
 * parameter grid and the URL field and presses the button; the window's worker thread sends the
 * request. Replies and error boxes come back through the interface thread's event loop, so most
 * tests wait with qWaitFor or qWait, which keep that loop running. The request count grows over a
 * whole test, and the closing tests time how long destroying the window takes.
 */
#include "../platform/ErrorBoxRecorder.h"
#include "SampleThread.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "PictureFixtures.h"
#include "ScriptedServer.h"
#include "http/FormBody.h"
#include "platform/TImage.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The announced length 5 must match the body, since tests recognise this reply by the text "hello"
// in the memo.
const std::string OkText = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// test spends the full time.
constexpr int WaitMs = 5000;
// How long "nothing is sent" is watched: several worker passes.
constexpr int QuietMs = 350;

// The first blank line ends the header, and adding 4 steps over its two CR LF pairs. A request
// without a blank line gives an empty string.
std::string BodyOf(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// Encodes the expected lines with BuildFormBody, so comparisons against it check which lines are
// sent and in what order, not the encoding itself. The lines a and a=1 become one body, a&a=1.
std::string ExpectedBody(std::vector<std::string> lines) {
  TStringList list;
  for (auto& l : lines) list.Add(l);
  return BuildFormBody(list);
}

class WindowTest : public ShownWindowTest {
protected:
  // Appends to the rows already in the grid and does not clear them, so a test that wants just its
  // own lines calls ResetGrid first. The click runs the button's handler before it returns; the
  // request goes out later, from the worker.
  void Post(const std::string& url, std::vector<std::string> lines) {
    for (auto& l : lines) form->vledtParam->AppendLine(l);
    form->edtURL->setText(QString::fromStdString(url));
    form->btnGet->click();
  }
  // Waits, running deliveries, until the server has `n` requests.
  bool WaitForRequests(std::size_t n, int ms = WaitMs) {
    // Uses "at least" so that a surplus request does not turn into a timeout; tests that care
    // about the exact number follow up with StaysQuiet.
    return QTest::qWaitFor([&] { return server.Requests().size() >= n; }, ms);
  }
  // Lets the full quiet time pass with events running, then compares. The argument is the total
  // since the test began, not the number of new requests.
  bool StaysQuiet(std::size_t n) {
    QTest::qWait(QuietMs);
    return server.Requests().size() == n;
  }
  // DeleteRow counts from 1, so taking row 1 until no strings are left empties the grid from the
  // top.
  void ResetGrid() {
    while (!form->vledtParam->Strings().Empty()) form->vledtParam->DeleteRow(1);
  }

  // Collects the error boxes in the order they are raised, so a test can read their text. Declared
  // before the server, it is also destroyed after it.
  TErrorBoxRecorder boxes;
  TScriptedServer server;
};

// Anchoring is checked by growing the window by 100 x 60. A control tied to left and right widens
// (the URL field from 346 to 446), one tied to the right alone moves (the Post button from x 360
// to 460), and the pages grow both ways, to 527 x 299.
TEST_F(WindowTest, LayoutAtDesignSizeAndAfterResize) {
  struct Row {
    QWidget* control;
    QRect design, grown;
    const char* why;
  };
  EXPECT_EQ(form->windowTitle(), "Form1");
  EXPECT_EQ(form->size(), QSize(443, 382));
  EXPECT_EQ(form->font().family(), "Tahoma");
  EXPECT_EQ(form->font().pointSize(), 8);
  const int dx = 100, dy = 60;
  const Row rows[] = {
      {form->edtURL, {8, 24, 346, 21}, {8, 24, 346 + dx, 21}, "left,top,right"},
      {form->btnGet, {360, 22, 75, 25}, {360 + dx, 22, 75, 25}, "top,right"},
      {form->pageHTML, {8, 135, 427, 239}, {8, 135, 427 + dx, 239 + dy}, "all four"},
      {form->vledtParam, {8, 51, 346, 78}, {8, 51, 346 + dx, 78}, "left,top,right"},
      {form->btnAdd, {360, 73, 75, 25}, {360 + dx, 73, 75, 25}, "top,right"},
      {form->btnDelete, {360, 104, 75, 25}, {360 + dx, 104, 75, 25}, "top,right"},
  };
  // The label keeps its place and height and is never narrower than its
  // caption, whichever font stands in for Tahoma.
  const QRect label = form->lblURL->geometry();
  EXPECT_EQ(label.topLeft(), QPoint(8, 8));
  EXPECT_EQ(label.height(), 13);
  EXPECT_GE(label.width(), std::max(19, form->lblURL->fontMetrics().horizontalAdvance("URL")));
  for (const Row& r : rows) EXPECT_EQ(r.control->geometry(), r.design) << r.why << " " << r.control->objectName().toStdString();
  // The ampersand marks the mnemonic, so these captions also fix the Alt keys: "&Post" answers to
  // Alt+P.
  EXPECT_EQ(form->btnGet->text(), "&Post");
  EXPECT_EQ(form->btnAdd->text(), "&Add");
  EXPECT_EQ(form->btnDelete->text(), "&Delete");
  EXPECT_EQ(form->lblURL->text(), "&URL");
  EXPECT_EQ(form->pageHTML->tabText(0), "&Source");
  EXPECT_EQ(form->pageHTML->tabText(1), "&Image");
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabImage) << "Image page in front at start";
  EXPECT_EQ(form->vledtParam->model()->headerData(0, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(form->vledtParam->model()->headerData(1, Qt::Horizontal).toString(), "Value");
  EXPECT_EQ(form->vledtParam->columnWidth(0), 170);
  EXPECT_EQ(QApplication::focusWidget(), form->edtURL) << "focus in the URL field at start";

  // No events are run between the resize and the checks, so the controls must already be in place
  // when resize returns.
  form->resize(443 + dx, 382 + dy);
  for (const Row& r : rows) EXPECT_EQ(r.control->geometry(), r.grown) << r.why << " " << r.control->objectName().toStdString();
  EXPECT_EQ(form->imgImage->size(), form->tabImage->size()) << "the pane fills its page";
}

// Which of the window's controls holds the focus widget.
QWidget* ControlOf(TForm1& form, QWidget* focus) {
  const std::vector<QWidget*> controls = {form.edtURL, form.btnGet, form.memoHTML, form.pageHTML,
                                          form.vledtParam, form.btnAdd, form.btnDelete};
  // Climbs outwards from the focus widget, so the innermost listed control wins, whatever the
  // order of the list. A child such as a tab bar counts as the control around it; no focus, or
  // focus elsewhere, gives null.
  for (QWidget* w = focus; w; w = w->parentWidget())
    for (QWidget* c : controls)
      if (w == c) return c;
  return nullptr;
}

// Starts from the URL field, which has the focus when the window opens. There are six stops and
// seven key presses, so the last one shows that the order goes round again. The memo is no stop
// here, because the Image page is in front.
TEST_F(WindowTest, TabOrderRunsThroughTheControlsAndBack) {
  std::vector<QWidget*> seen;
  for (int i = 0; i < 7; ++i) {
    // The key goes to whatever holds the focus at that moment, so each press continues from where
    // the last one landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(ControlOf(*form, QApplication::focusWidget()));
  }
  const std::vector<QWidget*> wanted = {form->btnGet, form->pageHTML, form->vledtParam, form->btnAdd,
                                        form->btnDelete, form->edtURL, form->btnGet};
  EXPECT_EQ(seen, wanted);
}

// Each named row adds its bare name, but a name has just one name=value line, carrying the topmost
// row's value. The rows a=1 and a=2 therefore give a, a=1, a, and the 2 is not sent at all.
TEST_F(WindowTest, PostHandsOverTheLinesRowForRow) {
  struct Row {
    std::vector<std::string> grid;  // the grid's lines, name=value
    std::vector<std::string> sent;  // the lines handed over; empty: nothing sent
    const char* why;
  };
  const Row rows[] = {
      {{"a=1", "b=2"}, {"a", "a=1", "b", "b=2"}, "bare name then name=value, per row"},
      {{"a=1", "a=2"}, {"a", "a=1", "a"}, "the topmost row's value, once"},
      {{"a=", "b=2"}, {"a", "b", "b=2"}, "empty value: bare name only"},
      {{"A=1", "a=2"}, {"A", "a=1", "a"}, "case ignored; re-spelled as the later row"},
      {{"a=", "a=2"}, {"a", "a"}, "topmost empty value wins"},
      {{"a=b=c"}, {"a", "a=b=c"}, "value keeps its '='"},
      {{" =x", "=y"}, {" ", " =x"}, "a name of spaces is a name; an empty one is skipped"},
  };
  // The server keeps the requests of earlier rows, so this running total says which request
  // belongs to the current row.
  std::size_t requests = 0;
  for (const Row& r : rows) {
    ResetGrid();
    // A reply of its own per row: once it shows, the post is over, so the
    // next Post is not one made during a post (which would be discarded).
    const std::string marker = "row" + std::to_string(requests);
    // The markers run from row0 to row6, four bytes each, as the header announces. From an
    // eleventh row on, "row10" would no longer fit that length.
    server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n" + marker);
    Post(server.Url("/t"), r.grid);
    ASSERT_TRUE(WaitForRequests(++requests)) << r.why;
    EXPECT_EQ(BodyOf(server.Requests().back()), ExpectedBody(r.sent)) << r.why;
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == marker; }, WaitMs)) << r.why;
  }
  ResetGrid();
  // The name before the "=" is empty, so the row is skipped. The grid has to be emptied first, or
  // a named row left from the loop would be sent.
  Post(server.Url("/t"), {"=x"});
  EXPECT_TRUE(StaysQuiet(requests)) << "no named rows: nothing sent";
}

TEST_F(WindowTest, PendingRequestsMergeUnderTheLastUrl) {
  server.Reply(OkText);
  Post("", {"a=1"});
  EXPECT_TRUE(StaysQuiet(0)) << "empty URL: the lines wait";
  // Without this the second Post would read a=1 from the grid again. With it, a=1 in the body can
  // only come from the Post that was waiting for a URL.
  ResetGrid();
  Post(server.Url("/second"), {"b=2"});
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(BodyOf(server.Requests()[0]), ExpectedBody({"a", "a=1", "b", "b=2"}));
  // The space after the path makes this match the whole target, so a longer path that merely
  // begins with /second would not pass.
  EXPECT_NE(server.Requests()[0].find("POST /second "), std::string::npos);
}

// Names are made unique within one reading of the grid, not across Posts. The second Post's a=2
// therefore joins the first one's a=1, whereas two such rows in one grid would send the first
// value alone.
TEST_F(WindowTest, TwoPostsBeforeTheWorkerLooksAreOneRequest) {
  server.Reply(OkText);
  Post(server.Url("/first"), {"a=1"});
  ResetGrid();
  Post(server.Url("/second"), {"a=2"});  // same interface-thread turn: the worker cannot look between
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_NE(server.Requests()[0].find("POST /second "), std::string::npos);
  EXPECT_EQ(BodyOf(server.Requests()[0]), ExpectedBody({"a", "a=1", "a", "a=2"}));
  EXPECT_TRUE(StaysQuiet(1));
}

// A Post made while a post runs is not lost: once the running post has
// shown its reply, the later one goes out to its own URL with the lines it
// read from the grid (which still holds the first row).
TEST_F(WindowTest, PostDuringAPostIsSentAfterItsReplyIsShown) {
  TScriptedAnswer slow;
  slow.Bytes = OkText;
  // The reply is 43 bytes, so at 4 ms each it takes about 170 ms to arrive, which leaves time for
  // the second Post while the first is still running.
  slow.MillisecondsPerByte = 4;
  server.AddConnection({slow});
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nlate");
  Post(server.Url("/"), {"a=1"});
  ASSERT_TRUE(WaitForRequests(1));
  Post(server.Url("/late"), {"b=2"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "hello"; }, WaitMs));
  // The Image page is in front at start, so this also shows that a text reply brings the Source
  // page forward.
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource);
  ASSERT_TRUE(WaitForRequests(2));
  EXPECT_NE(server.Requests()[1].find("POST /late "), std::string::npos);
  EXPECT_EQ(BodyOf(server.Requests()[1]), ExpectedBody({"a", "a=1", "b", "b=2"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "late"; }, WaitMs));
  EXPECT_TRUE(StaysQuiet(2));
}

TEST_F(WindowTest, ZeroByteReplyIsNotDelivered) {
  server.Reply(OkText);
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  server.Reply("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nbye");
  Post(server.Url("/"), {"a=1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "hello"; }, WaitMs));
  // The selection is a second witness: if the pane were filled again with equal text, comparing
  // the text alone would not reveal it.
  form->memoHTML->SelectAll();
  form->btnGet->click();
  ASSERT_TRUE(WaitForRequests(2));
  // Gives a wrongly made delivery time to arrive; checking straight after the request was seen
  // would prove nothing.
  QTest::qWait(QuietMs);
  EXPECT_EQ(form->memoHTML->Text(), "hello") << "the empty reply changed the pane";
  EXPECT_TRUE(form->memoHTML->HasSelection());
  form->btnGet->click();  // the worker went on
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "bye"; }, WaitMs));
}

TEST_F(WindowTest, FailedPostIsShownDroppedAndTheNextPostSent) {
  server.Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  server.Reply(OkText);
  Post(server.Url("/"), {"a=1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WaitMs));
  // The box shows the server's status line with a full stop added.
  EXPECT_EQ(boxes.Boxes[0].Text, "HTTP/1.1 404 Not Found.");
  EXPECT_TRUE(StaysQuiet(1)) << "the failed request is not retried";
  // The grid still holds a=1, so this click is a new Post with the same line, and it takes the
  // second scripted reply.
  form->btnGet->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "hello"; }, WaitMs));
  EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST_F(WindowTest, UnknownProtocolIsShown) {
  Post("ftp://127.0.0.1/", {"a=1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, WaitMs));
  EXPECT_EQ(boxes.Boxes[0].Text, "Unknown Protocol.");
}

TEST_F(WindowTest, EnterInTheUrlFieldPostsAndAcceleratorsAreSet) {
  server.Reply(OkText);
  form->vledtParam->AppendLine("a=1");
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  QTest::keyClick(form->edtURL, Qt::Key_Return);
  EXPECT_TRUE(WaitForRequests(1));
  EXPECT_EQ(form->btnGet->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
  EXPECT_EQ(form->btnAdd->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
  EXPECT_EQ(form->btnDelete->shortcut(), QKeySequence(Qt::ALT | Qt::Key_D));
  // A label's mnemonic passes the focus to its buddy, so for Alt+U the buddy is what has to be
  // checked.
  EXPECT_EQ(form->lblURL->buddy(), form->edtURL) << "Alt+U focuses the URL field";
  QTest::keyClick(form->memoHTML, Qt::Key_Return);  // the memo takes Enter
  EXPECT_TRUE(StaysQuiet(1));
}

// Alt with a letter is a command, never typing: where no mnemonic carries
// the letter it does nothing, in the URL field and in the grid's editor
// alike; where one does, it still runs.
TEST_F(WindowTest, AltLettersThatAreNoMnemonicTypeNothing) {
  struct Row {
    const char* why;
    Qt::Key key;
    Qt::KeyboardModifiers held;
    const char* typed;  // what the URL field then holds after "u"
  };
  const Row rows[] = {
      {"no mnemonic carries X", Qt::Key_X, Qt::AltModifier, "u"},
      {"Shift changes nothing about that", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, "u"},
      {"a digit is no mnemonic either", Qt::Key_5, Qt::AltModifier, "u"},
      {"plain letters still type", Qt::Key_X, Qt::NoModifier, "ux"},
      {"Ctrl+Alt is AltGr on some keyboards and types", Qt::Key_X, Qt::AltModifier | Qt::ControlModifier, "ux"},
  };
  for (const Row& row : rows) {
    // Every row starts again from "u", so characters typed by one row cannot hide in the next.
    form->edtURL->setText("u");
    form->edtURL->setFocus();
    QTest::keyClick(form->edtURL, row.key, row.held);
    EXPECT_EQ(form->edtURL->text().toStdString(), row.typed) << row.why;
  }

  // This row serves twice: its value cell is opened below, and it is the named row without which
  // Alt+P at the end would send nothing.
  form->vledtParam->AppendLine("a=1");
  form->vledtParam->setFocus();
  // The model counts rows from 0, unlike DeleteRow; column 1 holds the values.
  form->vledtParam->setCurrentIndex(form->vledtParam->model()->index(0, 1));
  QApplication::processEvents();
  auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(cell, nullptr) << "the value cell opens its editor on focus";
  const QString before = cell->text();
  QTest::keyClick(cell, Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(cell->text(), before) << "the grid's editor types nothing for Alt+X";

  server.Reply(OkText);
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  QTest::keyClick(form->edtURL, Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(WaitForRequests(1)) << "Alt+P is Post's mnemonic and still posts";
  EXPECT_EQ(form->edtURL->text().toStdString(), server.Url("/")) << "and types nothing";
}

// While a button has the focus a plain letter is its caption's accelerator:
// a button takes no characters of its own.
TEST_F(WindowTest, PlainAcceleratorLettersWorkWhileAButtonHasTheFocus) {
  server.Reply(OkText);
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  form->btnAdd->setFocus();
  QTest::keyClick(form->btnAdd, Qt::Key_A);
  QTest::keyClick(form->btnAdd, Qt::Key_A);

  EXPECT_EQ(form->vledtParam->Strings().Count(), 2u) << "A pressed Add twice";
  QTest::keyClick(form->btnAdd, Qt::Key_D);
  EXPECT_EQ(form->vledtParam->Strings().Count(), 1u) << "D pressed Delete";
  EXPECT_TRUE(form->btnAdd->hasFocus()) << "a vanishing row does not pull the focus into the grid";
  // The row left over from Add has been given no name, and a Post without a named row sends
  // nothing.
  form->vledtParam->AppendLine("a=1");
  QTest::keyClick(form->btnAdd, Qt::Key_P);
  EXPECT_TRUE(WaitForRequests(1)) << "P pressed Post";
  QTest::keyClick(form->btnDelete, Qt::Key_U);
  EXPECT_TRUE(form->edtURL->hasFocus()) << "U went to the URL field";
  QTest::keyClick(form->edtURL, Qt::Key_P);
  EXPECT_TRUE(form->edtURL->text().endsWith("p")) << "in the URL field P is a character";
}

// Calls the window's reply handler directly, without server or worker, so each row tests just the
// choice between text and picture and the conversion of the text.
TEST_F(WindowTest, RepliesShownAsText) {
  struct Row {
    std::string reply, shown;
    const char* why;
  };
  // Replies containing a zero byte are built with an explicit length; from the bare literal,
  // std::string would stop at the zero and the case would be lost.
  const Row rows[] = {
      {"\xFF\xD8\xFF", "\xFF\xD8\xFF", "start of a JPEG signature, too short"},
      {"gif89a", "gif89a", "signature letters are case-sensitive"},
      {std::string("\xFF\xD8\xFF\xE1\0\x10", 6), "\xFF\xD8\xFF\xE1", "Exif JPEG: text up to the zero"},
      {"a\nb\rc", "a\r\nb\r\nc", "lone LF and CR are line breaks"},
      {std::string("\0abc", 4), "", "a leading zero shows nothing"},
  };
  for (const Row& r : rows) {
    TMemoryStream stream;
    stream.Write(r.reply.data(), r.reply.size());
    // Rewound after the write, so that the handler receives a stream standing at its start.
    stream.SetPosition(0);
    form->HandleReply(nullptr, stream);
    EXPECT_EQ(form->memoHTML->Text(), r.shown) << r.why;
    EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource) << r.why;
    EXPECT_EQ(form->imgImage->Picture().Graphic(), nullptr) << r.why;
  }
}

// Pasted, as a user would, into the URL field and a value cell: both reach
// the wire whole, however long.
TEST_F(WindowTest, LongPastesReachTheWireWhole) {
  server.Reply(OkText);
  const std::string start = server.Url("/");
  // The path fills the URL up to exactly 100023 characters, however many digits the server's port
  // has.
  const std::string path(100023 - start.size(), 'u');
  const std::string value(1000000, 'v');
  QApplication::clipboard()->setText(QString::fromStdString(start + path));
  form->edtURL->setFocus();
  // A stock QLineEdit holds at most 32767 characters, so a field whose limit had not been raised
  // would cut this paste short.
  QTest::keyClick(form->edtURL, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(form->edtURL->text().size(), 100023);
  form->vledtParam->AppendLine("big=");
  form->vledtParam->setFocus();
  form->vledtParam->setCurrentIndex(form->vledtParam->model()->index(0, 1));
  QApplication::processEvents();
  auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(cell, nullptr);
  QApplication::clipboard()->setText(QString::fromStdString(value));
  QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
  // The cell editor is still open at this click, so the Post has to include text that the user has
  // not confirmed with Enter or by leaving the cell.
  form->btnGet->click();
  // Twice the usual limit, because a body of a megabyte has to be built and sent first.
  ASSERT_TRUE(WaitForRequests(1, 10000));
  const std::string request = server.Requests()[0];
  // Searching backwards from position 0 can match at the very start only, which makes this a
  // "begins with" test that does not scan the megabyte behind it.
  EXPECT_EQ(request.rfind("POST /" + path + " HTTP/1.0\r\n", 0), 0u) << "the whole path on the request line";
  EXPECT_EQ(BodyOf(request), "big&big=" + value);
}

// What a screen reader is told, read through Qt's accessibility interfaces.
TEST_F(WindowTest, ScreenReaderNamesTheWindowGridAndPanes) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Form1");
  struct Row {
    QWidget* control;
    QAccessible::Role role;  // NoRole: the control's own kind decides
    const char* name;
  };
  const Row rows[] = {
      {form->vledtParam, QAccessible::Table, "Parameters"},
      {form->memoHTML, QAccessible::NoRole, "Reply text"},
      {form->imgImage, QAccessible::Graphic, "No picture"},
  };
  for (const Row& r : rows) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(r.control);
    ASSERT_NE(control, nullptr) << r.name;
    if (r.role != QAccessible::NoRole) {
      EXPECT_EQ(control->role(), r.role) << r.name;
    }
    EXPECT_EQ(control->text(QAccessible::Name), r.name);
  }
  // Fetched once and asked again after each delivery, so the name has to follow the picture shown
  // at the time of asking.
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(form->imgImage);
  const auto deliver = [&](const std::string& reply) {
    TMemoryStream stream;
    stream.Write(reply.data(), reply.size());
    stream.SetPosition(0);
    form->HandleReply(nullptr, stream);
  };
  deliver(picture_fixtures::AlphaPng());
  EXPECT_EQ(picture->text(QAccessible::Name), "Reply picture, 4 x 3 pixels");
  deliver("text");
  EXPECT_EQ(picture->text(QAccessible::Name), "No picture");
}

// The stop: each case ends in tens of milliseconds (bench/app's close
// benchmark has the figures); only a stop that hangs gets near this bound,
// which a loaded machine does not reach.
constexpr auto StopLimit = 5s;

TEST_F(WindowTest, ClosingWhileIdleIsPrompt) {
  // Gives the worker time to start and settle, so that the close meets an idle one.
  QTest::qWait(150);
  const auto start = Clock::now();
  form.reset();
  EXPECT_LT(Clock::now() - start, StopLimit);
}

TEST_F(WindowTest, ClosingDuringASilentPostIsPrompt) {
  TScriptedAnswer silent;
  // A held connection stays open without sending a byte, so the post is left waiting for a reply
  // that does not come.
  silent.Hold = true;
  server.AddConnection({silent});
  Post(server.Url("/"), {"a=1"});
  ASSERT_TRUE(WaitForRequests(1));
  const auto start = Clock::now();
  form.reset();
  EXPECT_LT(Clock::now() - start, StopLimit);
  EXPECT_TRUE(boxes.Boxes.empty()) << "the aborted post at the stop is no failure to show";
}

TEST_F(WindowTest, ClosingWhileADeliveryWaitsIsPrompt) {
  server.Reply(OkText);
  Post(server.Url("/"), {"a=1"});
  // No event loop runs here, so the worker's delivery stays queued.
  const auto until = Clock::now() + 2s;
  while (server.Requests().empty() && Clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.Requests().size(), 1u);
  // A plain sleep, because QTest::qWait would run the event loop and with it the delivery. The
  // pause gives the worker time to read the reply and queue it before the window goes.
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  form.reset();
  EXPECT_LT(Clock::now() - start, StopLimit);
}

// Runs the close in a process of its own, since an exit code and a crash on the way out can be
// seen from outside only. The second argument is the helper's delay before it closes, in
// milliseconds.
TEST(Process, ClosingEndsTheProcessWithCodeZero) {
  struct Row {
    bool silentPost;
    const char* why;
  };
  for (const Row r : {Row{false, "idle"}, Row{true, "while a post hangs"}}) {
    TScriptedServer server;
    TScriptedAnswer silent;
    silent.Hold = true;
    server.AddConnection({silent});
    const std::string port = r.silentPost ? std::to_string(server.Port()) : "0";
    const auto start = Clock::now();
    QProcess helper;
    helper.start(QString::fromUtf8(CLOSE_HELPER_PATH), {QString::fromStdString(port), "300"});
    // Also fails when the helper could not be started at all.
    ASSERT_TRUE(helper.waitForFinished(5000)) << r.why;
    // Checked apart from the exit code, which means something only after a normal exit.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << r.why;
    EXPECT_EQ(helper.exitCode(), 0) << r.why;
    if (r.silentPost) {
      // Shows that the helper really had its post under way when it closed; otherwise this row
      // would merely repeat the idle one.
      EXPECT_EQ(server.Requests().size(), 1u) << r.why;
    }
    // 300 ms until the close; only a hang comes near the bound after it.
    EXPECT_LT(Clock::now() - start, 300ms + StopLimit) << r.why;
  }
}

}  // namespace

namespace {

// A login made by one Post carries over to the next: the 401 page of the
// first Post is shown, and the second Post to the same origin is authorised
// and carries the cookie that the 401 reply set.
TEST_F(WindowTest, LoginByOnePostCarriesOverToTheNext) {
  server.Reply(
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
      "Set-Cookie: sid=7; path=/\r\nContent-Length: 11\r\n\r\nlogin first");
  server.Reply(OkText);
  std::string url = server.Url("/login");
  // Puts the user name and password right after the "//", in front of the host.
  url.insert(url.find("//") + 2, "alice:secret@");
  Post(url, {"a=1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "login first"; }, WaitMs));
  EXPECT_TRUE(boxes.Boxes.empty()) << "an answered challenge is not a failure";

  // This URL carries no login, so the Authorization header on the second request can only come
  // from what the first Post left behind. The grid still holds a=1.
  form->edtURL->setText(QString::fromStdString(server.Url("/account")));
  form->btnGet->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "hello"; }, WaitMs));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string& first = requests[0];
  const std::string& second = requests[1];
  EXPECT_EQ(first.find("Authorization:"), std::string::npos) << "never sent before a 401 asks";
  EXPECT_EQ(first.find("secret"), std::string::npos) << "no password on the request line or in Host";
  EXPECT_NE(second.find("\r\nAuthorization: Basic YWxpY2U6c2VjcmV0\r\n"), std::string::npos) << second;
  // The blank line in the pattern makes Cookie the last header of the request and allows no other
  // cookie after sid.
  EXPECT_NE(second.find("\r\nCookie: sid=7\r\n\r\n"), std::string::npos) << second;
}

}  // namespace
