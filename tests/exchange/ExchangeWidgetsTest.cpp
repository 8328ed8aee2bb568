// The exchange's controls on their own: Escape as Stop and who keeps their
// own Escape, the corner line and its Stop button, and the Headers page's
// text, menu entries and curl command.

#include "exchange/CurlCommand.h"
#include "exchange/TCornerLine.h"
#include "exchange/TEscapeStop.h"
#include "exchange/TExchangePage.h"
#include "find/TFindBar.h"
#include "find/TMemoFinder.h"
#include "platform/textview/TMemo.h"
#include "save/TFileSaver.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives real widgets with synthetic focus, key and mouse events, then reads back counters,
// captions, tips and the clipboard. Two fixtures build small stand-alone windows: one feeds Escape
// presses through a stop callback that counts, the other puts the page under test behind another
// tab. The corner line needs no fixture and is fed summaries directly. A test builds its own
// fixture, so state carries over only between the rows of one table. Waits for focus or a changed
// text are bounded by this constant, in milliseconds.
constexpr int WidgetWaitMs = 3000;

// The body a=1 is three bytes, which is what Content-Length states, so keep the two in step when
// editing. Both page tests use it as the request a command can be made from.
const std::string PlainRequest =
    "POST /f HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\nHost: h\r\n"
    "Accept: */*\r\nUser-Agent: u\r\n\r\na=1";

// A window with the kinds of control the program's window has: an edit, a
// button, a text pane in a page, a control with an Escape of its own and a
// find bar.
struct TEscapeWindow {
  // Declared first, so it is destroyed last and deletes the child widgets; the raw pointers below
  // are not deleted by hand.
  QWidget Window;
  QLineEdit* Edit = new QLineEdit(&Window);
  QPushButton* Button = new QPushButton(QStringLiteral("B"), &Window);
  QTabWidget* Pages = new QTabWidget(&Window);
  // Created without a parent; addTab in the constructor hands it to Pages, and so to Window.
  TMemo* Memo = new TMemo;
  QWidget* OwnEscapeArea = new QWidget(&Window);
  // A child of the exempted area, not the area itself, so its row shows that an exemption reaches
  // the widgets inside.
  QLineEdit* OwnEscapeEdit = new QLineEdit(OwnEscapeArea);
  TFindBar* Bar = new TFindBar(&Window);
  int Stops = 0;
  bool Posting = true;
  TEscapeStop* Escape = nullptr;

  TEscapeWindow() {
    auto* layout = new QVBoxLayout(&Window);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(Button), static_cast<QWidget*>(Pages),
                       OwnEscapeArea, static_cast<QWidget*>(Bar)})
      layout->addWidget(w);
    Pages->addTab(Memo, QStringLiteral("&Text"));
    // The callback answers whether there was something to stop. It captures this, so the fixture
    // must stay where it was built.
    Escape = new TEscapeStop(Window, [this] {
      if (!Posting) return false;
      ++Stops;
      return true;
    });
    Escape->KeepOwnEscape(OwnEscapeArea);
    Escape->KeepOwnEscape(Bar);
    Window.show();
    Window.activateWindow();
  }
};

TEST(EscapeStop, EscapeStopsWhereNoControlHasAnEscapeOfItsOwn) {
  TEscapeWindow window;
  // Keyboard focus needs an active window; without this wait the focus checks below could fail for
  // reasons unrelated to Escape.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.Window));
  struct Row {
    const char* Why;
    QWidget* Focus;
    Qt::KeyboardModifiers Modifiers;
    bool Posting;
    // The count expected from this row's single key press: 1 if the callback stopped a post,
    // otherwise 0.
    int Stops;
  };
  const Row rows[] = {
      {"in the URL field", window.Edit, Qt::NoModifier, true, 1},
      {"on a button", window.Button, Qt::NoModifier, true, 1},
      {"in the text pane", window.Memo, Qt::NoModifier, true, 1},
      {"on the tabs", window.Pages->tabBar(), Qt::NoModifier, true, 1},
      {"in a control that keeps its own Escape, though it lets it go by", window.OwnEscapeEdit, Qt::NoModifier, true,
       0},
      {"in the find bar", window.Bar->Field(), Qt::NoModifier, true, 0},
      {"Shift+Escape is not Escape", window.Edit, Qt::ShiftModifier, true, 0},
      {"with no post to stop, nothing is stopped", window.Edit, Qt::NoModifier, false, 0},
  };
  for (const Row& row : rows) {
    // Without the reset the counts would add up, and the button row would see 2 instead of 1.
    window.Stops = 0;
    window.Posting = row.Posting;
    row.Focus->setFocus(Qt::OtherFocusReason);
    // keyClick sends to the widget it is given, focused or not. Waiting here ensures the focus is
    // really there, so a row expecting 0 cannot pass merely because focus never arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row.Focus; }, WidgetWaitMs)) << row.Why;
    QTest::keyClick(row.Focus, Qt::Key_Escape, row.Modifiers);
    EXPECT_EQ(window.Stops, row.Stops) << row.Why;
  }
}

TPostSummary Posting(std::uint64_t bytes) {
  TPostSummary summary;
  summary.State = TCornerState::Posting;
  summary.BodyBytes = bytes;
  return summary;
}

TEST(CornerLine, StopShowsOnlyWhileAPostRunsAndTheTimeGoesOn) {
  TCornerLine line;
  line.resize(600, 24);
  line.show();
  int stops = 0;
  line.OnStop = [&] { ++stops; };
  // isHidden reads the button's own hidden state, so the result does not depend on whether its
  // parent is on screen.
  EXPECT_TRUE(line.StopButton()->isHidden()) << "no post before the first";
  EXPECT_EQ(line.Text(), QString());

  // 2048 bytes divided by 1024 gives the 2.0 KiB expected below.
  line.Show(Posting(2048));
  EXPECT_FALSE(line.StopButton()->isHidden());
  EXPECT_EQ(line.StopButton()->focusPolicy(), Qt::NoFocus) << "the window's tab order stays as designed";
  const QString first = line.Text();
  EXPECT_TRUE(first.startsWith(QString::fromUtf8("Posting\u2026 2.0 KiB"))) << first.toStdString();
  // Show is not called again during this wait, so a changed text must come from the line's own
  // updating.
  EXPECT_TRUE(QTest::qWaitFor([&] { return line.Text() != first; }, WidgetWaitMs))
      << "the time goes on between progress reports";
  QTest::mouseClick(line.StopButton(), Qt::LeftButton);
  EXPECT_EQ(stops, 1);

  TPostSummary stopped;
  stopped.State = TCornerState::Stopped;
  stopped.Elapsed = std::chrono::milliseconds(1200);
  line.Show(stopped);
  EXPECT_TRUE(line.StopButton()->isHidden());
  // Three tick periods leave time for a timer still running to overwrite the text; 1200 ms must
  // still read 1.20 s afterwards.
  QTest::qWait(3 * TCornerLine::TickMs);
  EXPECT_EQ(line.Text().toStdString(), "Stopped \u00B7 1.20 s") << "an ended post's time stands";
}

TEST(CornerLine, ANarrowLineIsCutButAScreenReaderGetsItWhole) {
  TCornerLine line;
  // Sixty pixels is too narrow for the whole text, which forces the cut checked below.
  line.resize(60, 24);
  line.show();
  TPostSummary replied;
  replied.State = TCornerState::Replied;
  // The shown text drops the protocol version and starts at 200. The tags are there to reveal any
  // place that would render them.
  replied.StatusLine = "HTTP/1.0 200 <b>OK</b>";
  replied.BodyBytes = 18;
  line.Show(replied);
  EXPECT_EQ(line.Line()->textFormat(), Qt::PlainText) << "outside text never renders as markup";
  EXPECT_EQ(line.Line()->accessibleName(), line.Text());
  EXPECT_EQ(line.Text().toStdString(), "200 <b>OK</b> \u00B7 18 B \u00B7 0.00 s");
  // Text() keeps the full wording while the label holds the shortened one, which ends in an
  // ellipsis.
  EXPECT_NE(line.Line()->text(), line.Text()) << "cut to its room";
  // A tip is rich text here, so the angle brackets must arrive escaped inside the qt element.
  EXPECT_EQ(line.Line()->toolTip().toStdString(), "<qt>200 &lt;b&gt;OK&lt;/b&gt; \u00B7 18 B \u00B7 0.00 s</qt>")
      << "the tip shows the text, never its markup";
  EXPECT_TRUE(line.Line()->text().endsWith(QString::fromUtf8("\u2026")));
}

// The page in a tab widget behind another, as in the window.
struct TExchangePageWindow {
  QTabWidget Pages;
  QWidget* Front = new QWidget;
  QWidget* Page = new QWidget;
  TMemo* Memo = new TMemo;
  TFileSaver Saver{&Pages};
  // Declared last, so the page object goes first on destruction, while the saver, the memo and the
  // tabs it was given still exist.
  std::unique_ptr<TExchangePage> Exchange;

  TExchangePageWindow() {
    auto* layout = new QVBoxLayout(Page);
    layout->addWidget(Memo);
    Pages.addTab(Front, QStringLiteral("&Source"));
    Pages.addTab(Page, QStringLiteral("&Headers"));
    Exchange = std::make_unique<TExchangePage>(*Page, *Memo, Saver);
    Pages.show();
  }
  // The entries the page adds to its text view's menu, by caption.
  std::map<QString, QAction*> MenuEntries(QMenu& menu) {
    // Calls the hook directly, so no popup has to open. The caller's menu must outlive its use of
    // the returned actions.
    Memo->OnContextMenu(menu);
    std::map<QString, QAction*> entries;
    for (QAction* action : menu.actions())
      if (!action->isSeparator()) entries[action->text()] = action;
    return entries;
  }
};

TEST(ExchangePage, ShownBehindWithItsOwnFindAndMenu) {
  TExchangePageWindow window;
  EXPECT_EQ(window.Memo->accessibleName().toStdString(), TExchangePage::PaneName);
  window.Exchange->Show("POST /f HTTP/1.0\nHost: h\n", TWireRequest{"h", 80, PlainRequest});
  EXPECT_EQ(window.Pages.currentWidget(), window.Front) << "filled behind the page in front";
  // The text went in with bare LF and is read back with CR LF.
  EXPECT_EQ(window.Memo->Text(), "POST /f HTTP/1.0\r\nHost: h\r\n");

  QMenu menu;
  auto entries = window.MenuEntries(menu);
  const QString copyCaption = QString::fromLatin1(TExchangePage::CopyCurlCaption);
  // Looking up a missing caption with the map's brackets would insert a null pointer, so presence
  // is asserted before any entry is dereferenced.
  ASSERT_TRUE(entries.count(QString::fromUtf8(TExchangePage::SaveCaption)));
  ASSERT_TRUE(entries.count(copyCaption));
  EXPECT_TRUE(entries[copyCaption]->isEnabled());
  EXPECT_EQ(entries[copyCaption]->toolTip().toStdString(), TExchangePage::CopyCurlToolTip)
      << "the tip says the command is not masked";
  entries[copyCaption]->trigger();
  // Compares with the command builder's own result for an equal request, so this checks that the
  // entry passes on the right request, not how the command is worded.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), CurlCommandFor(TWireRequest{"h", 80, PlainRequest}));

  const QString findCaption = QString::fromUtf8(TMemoFinder::FindCaption);
  ASSERT_TRUE(entries.count(findCaption));
  entries[findCaption]->trigger();
  EXPECT_TRUE(window.Exchange->Finder().IsOpen()) << "the menu's Find… finds in the page";
  // The bar belongs to the page, not to the tab widget or the page in front.
  EXPECT_EQ(window.Exchange->FindBar().parentWidget(), window.Page);
}

TEST(ExchangePage, ACommandThatCannotBeMadeSaysWhyInTheEntry) {
  TExchangePageWindow window;
  struct Row {
    const char* Why;
    std::optional<TWireRequest> Request;
    bool Enabled;
    std::string TipStart;
  };
  // The lone byte E9 before the CR is not valid UTF-8, which makes the cookie row a refusal. The
  // enabled row comes last, so it also shows that an earlier refusal does not stick.
  const Row rows[] = {
      {"no post yet", std::nullopt, false, TExchangePage::CopyCurlToolTip},
      {"a request with a cookie that is not text",
       TWireRequest{"h", 80, "POST / HTTP/1.0\r\nCookie: \xE9\r\nContent-Length: 0\r\n\r\n"}, false,
       ECurlCommandRefused::MessageStart},
      {"a request that can be sent", TWireRequest{"h", 80, PlainRequest}, true, TExchangePage::CopyCurlToolTip},
  };
  for (const Row& row : rows) {
    window.Exchange->Show("x", row.Request);
    // A fresh menu for each row keeps the previous row's entries out of the lookup.
    QMenu menu;
    auto entries = window.MenuEntries(menu);
    QAction* copy = entries[QString::fromLatin1(TExchangePage::CopyCurlCaption)];
    ASSERT_NE(copy, nullptr) << row.Why;
    EXPECT_EQ(copy->isEnabled(), row.Enabled) << row.Why;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever follows in the tip is left unchecked.
    EXPECT_EQ(copy->toolTip().toStdString().rfind(row.TipStart, 0), 0u)
        << row.Why << ": " << copy->toolTip().toStdString();
  }
}

}  // namespace
