/*
 * Tests of the platform's widgets, in two groups. The first feeds tables of cases to layout
 * functions: placing anchored rectangles, wrapping error text, sizing an error box and moving a
 * frame onto a screen. The second drives a grid shown in a real window: the fixture opens a cell
 * by making it current, the tests type into whichever line edit then has the keyboard focus, and
 * the results are read back from the grid's lines, its current cell and the recorded error boxes.
 * These grid tests need a window that can become active, since the editor is found through the
 * application's focus. Where a table row has a `why`, it is printed when a check fails, so the
 * failure tells which row broke.
 */
#include "ErrorBoxRecorder.h"
#include "platform/ErrorBox.h"
#include "platform/TAnchors.h"
#include "platform/TScreenFit.h"
#include "platform/TValueListEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QScreen>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Anchors, PlaceKeepsAnchoredEdges) {
  // The window grows by 100 both ways, so a wanted number is either the design's own or that plus
  // 100. Anchored to both sides, a rectangle stretches (width 346 becomes 446); anchored to the
  // right alone, it moves (x 360 becomes 460) and keeps its size.
  const QSize design(443, 382), grown(543, 482);
  struct Row {
    QRect design;
    int edges;
    QRect wanted;
    const char* why;
  };
  using A = TAnchors;
  const Row rows[] = {
      {{8, 24, 346, 21}, A::Left | A::Top | A::Right, {8, 24, 446, 21}, "widens with the window"},
      {{360, 22, 75, 25}, A::Top | A::Right, {460, 22, 75, 25}, "keeps its distance to the right"},
      {{8, 135, 427, 239}, A::Left | A::Top | A::Right | A::Bottom, {8, 135, 527, 339}, "grows both ways"},
      {{8, 8, 19, 13}, A::Left | A::Top, {8, 8, 19, 13}, "stays put"},
  };
  for (const Row& r : rows) EXPECT_EQ(TAnchors::Place(r.design, design, grown, r.edges), r.wanted) << r.why;
  // The written form, names parted by commas, must give the same bits as the constants joined by
  // hand.
  EXPECT_EQ(TAnchors::ParseEdges("left,top,right"), A::Left | A::Top | A::Right);
}

// Server text in the error box: plain, within the width, within the lines.
TEST(ErrorBoxLayout, WrapsCutsAndKeepsTheTextPlain) {
  struct Row {
    QString text;
    int width, maxLines;
    QString wanted;  // empty: only the general checks below
    bool cut;        // ends in an ellipsis
    const char* why;
  };
  // Without a space or a break in it, this text gives the wrapper no natural place to wrap, and
  // its length would show up a method that slows badly with long words.
  const QString million(1000000, QLatin1Char('x'));
  const QString manyLines = QString(QStringLiteral("line\n")).repeated(5000);
  const Row rows[] = {
      {"<h1 style=\"color:red\">Session expired</h1>", 2000, 5, "<h1 style=\"color:red\">Session expired</h1>", false,
       "markup is text"},
      {"Socket Error # 10061\r\nConnection refused.", 2000, 5, "Socket Error # 10061\nConnection refused.", false,
       "CR LF breaks the line"},
      {"a\rb\nc", 2000, 5, "a\nb\nc", false, "lone CR and LF break too"},
      {"a\nb\nc\nd", 2000, 2, "", true, "more lines than room: cut, start kept"},
      {"first line\nsecond line\n", 2000, 2, "first line\nsecond line", false,
       "a closing line break is no line of its own: the text fits"},
      {million, 300, 10, "", true, "one endless word wraps anywhere"},
      {manyLines, 300, 10, "", true, "endless lines"},
      {"word word word word word word word word word word", 60, 20, "", false, "wraps between words"},
  };
  // One font serves both the wrapping and the measuring below; with two, the width check would say
  // nothing about the wrapped lines.
  QFont font;
  const QFontMetricsF metrics(font);
  for (const Row& r : rows) {
    const QString got = WrapErrorBoxText(r.text, font, r.width, r.maxLines);
    if (!r.wanted.isEmpty()) {
      EXPECT_EQ(got, r.wanted) << r.why;
    }
    // split gives at least one entry even for an empty text, so the loop over the lines still
    // measures something then.
    const QStringList lines = got.split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), r.maxLines) << r.why;
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), r.width) << r.why;
    // U+2026 is the ellipsis as one character. The check works both ways: a cut text must end in
    // it, and a text that fits must not.
    EXPECT_EQ(got.endsWith(QChar(0x2026)), r.cut) << r.why;
    EXPECT_TRUE(got.left(1) == r.text.left(1)) << r.why << ": the start is kept";
    // Wrapping may turn a space into a break, and CR LF becomes LF, so both sides are compared
    // with spaces and breaks taken out: "word word" wrapped to "word\nword" gives "wordword" on
    // both. A cut text has lost characters by design and is left out of this.
    if (!r.cut) {
      EXPECT_EQ(QString(got).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                QString(r.text).remove(QRegularExpression("[\r\n ]")))
          << r.why << ": nothing left out";
    }
  }
}

// Whatever its message, a box is wide enough for its title bar: the whole
// caption in a bold face, the window's icon and three buttons, each about a
// line and a half square. Its width never passes the screen.
TEST(ErrorBoxLayout, EveryBoxIsAsWideAsItsTitleBarNeeds) {
  struct Row {
    QString caption, text;
    const char* why;
  };
  const QString longWord(5000, QLatin1Char('x'));
  const Row rows[] = {
      {"Project2", QString::fromUtf8("JPEG エラー #51."), "the damaged JPEG's box: a short message under a longer title"},
      {"Project2", ".", "a message of one character"},
      {"Project2", QString::fromStdString(ErrorBoxText("")), "a failure without a message gets the fixed text"},
      {"Project2", "Socket Error # 10061\r\nConnection refused.", "two short lines"},
      {"Project2", longWord, "an endless word: as wide as the screen allows, no wider"},
      {"P", "x", "a one-letter title still leaves room for the icon and the buttons"},
      {QString::fromUtf8("プロジェクト２ 長い題名の窓"), "x", "a wide title in another script"},
  };
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics title(bold);
  const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
  for (const Row& r : rows) {
    const std::unique_ptr<QDialog> box = MakeErrorBox(nullptr, r.caption, r.text);
    // The box is not shown here, so its layout is made to settle the size before width() is read.
    box->adjustSize();
    // Four squares of a line and a half: the icon and three buttons. The product runs from left to
    // right in whole numbers, so a height of 17 gives 4 * 17 * 3 / 2 = 102; with 3 / 2 worked out
    // first it would be 1, and the result only 68.
    const int needed = title.horizontalAdvance(r.caption) + 4 * title.height() * 3 / 2;
    // Two lower bounds, one worked out here and one from ErrorBoxTitleWidth. Both are capped at
    // the screen's width, since a caption wider than the screen could not meet them and the upper
    // bound below together.
    EXPECT_GE(box->width(), std::min(needed, screenWidth)) << r.why << ": " << box->width() << " px";
    EXPECT_GE(box->width(), std::min(ErrorBoxTitleWidth(r.caption), screenWidth)) << r.why;
    EXPECT_LE(box->width(), screenWidth) << r.why;
  }
}

TEST(ScreenFit, MovesOnlyAsFarAsNeeded) {
  const QRect screen(0, 0, 800, 600);
  struct Row {
    QRect frame;
    QPoint wanted;
    const char* why;
  };
  // Only a position comes back, not a size. A frame at x 420 and 445 wide would end at 865, past
  // 800, so x becomes 800 - 445 = 355; likewise y becomes 600 - 407 = 193. For the frame 1000 wide
  // the same sum gives -200, and the top-left corner wins: 0.
  const Row rows[] = {
      {{100, 100, 445, 407}, {100, 100}, "fits: the design position stays"},
      {{420, 410, 445, 407}, {355, 193}, "over the right and bottom edges: moved just inside"},
      {{-50, -20, 445, 407}, {0, 0}, "over the left and top edges"},
      {{420, 10, 445, 407}, {355, 10}, "only the right edge: only x changes"},
      {{300, 300, 1000, 700}, {0, 0}, "larger than the screen: its top-left on the screen"},
  };
  for (const Row& r : rows) EXPECT_EQ(TScreenFit::FitOnScreen(r.frame, screen), r.wanted) << r.why;
  // The frame ends at 2100, inside the screen's right edge of 1600 + 1280 = 2880, so it stays.
  // Taking 1280 itself for the right edge would move it for no reason.
  EXPECT_EQ(TScreenFit::FitOnScreen({1700, 50, 400, 300}, {1600, 0, 1280, 1024}), QPoint(1700, 50))
      << "a second screen's area counts from its own origin";
}

// A shown, focused grid whose cell editor is reachable.
class GridTest : public ::testing::Test {
protected:
  // The order matters: the window is shown, then made active, and the focus is set only once it
  // is. Before that QApplication::focusWidget() may give nothing, and Editor() with it. A failed
  // ASSERT here keeps the test's body from running.
  void SetUp() override {
    grid.resize(346, 78);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
  }
  // Null when the focus is on something other than a line edit, or nowhere. Moving to another cell
  // can close the editor, so ask again after each move rather than keep the pointer.
  QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
  // Takes the model's indexes, where the first data row is 0. Keys, DeleteRow and RowCount count
  // the title row as well, so the same row is 1 to them. The events are run so that what the move
  // has queued is done before the test looks.
  void GoTo(int row, int column) {
    grid.setCurrentIndex(grid.model()->index(row, column));
    QApplication::processEvents();
  }
  std::vector<std::string> Lines() { return grid.Strings().Lines(); }

  // Declared before the grid, so made first and destroyed last: the recorder is there for the
  // grid's whole life.
  TErrorBoxRecorder boxes;
  TValueListEditor grid;
};

// The title row is one row high, with the first data row right under it,
// whatever its captions and the grid's font.
TEST_F(GridTest, TitleRowIsOneRowHighWhateverItsCaptions) {
  struct Row {
    int pointSize;  // the grid's font; 0 keeps the application's
    const char* name;
    const char* value;
    const char* why;
  };
  const Row rows[] = {
      {0, "Name", "Value", "the window's captions"},
      {24, "Name", "Value", "captions taller than a row still get one row"},
      {0, "", "", "no captions"},
  };
  // The frame lies outside both the header and the viewport, so the viewport must start exactly
  // one row height below it; a larger y would mean a taller title row or a gap.
  const int frame = grid.frameWidth();
  for (const Row& r : rows) {
    // Each turn starts from the application's font, so the 24 points of one row do not carry over
    // into the next.
    QFont font = QApplication::font();
    if (r.pointSize) font.setPointSize(r.pointSize);
    grid.setFont(font);
    grid.SetTitleCaptions(QString::fromUtf8(r.name), QString::fromUtf8(r.value));
    QApplication::processEvents();
    EXPECT_EQ(grid.horizontalHeader()->height(), TValueListEditor::DefaultRowHeight) << r.why;
    EXPECT_EQ(grid.viewport()->y(), frame + TValueListEditor::DefaultRowHeight) << r.why;
    EXPECT_EQ(grid.rowViewportPosition(0), 0) << r.why;
    EXPECT_EQ(grid.rowHeight(0), TValueListEditor::DefaultRowHeight) << r.why;
  }
}

TEST_F(GridTest, EmptyGridShowsOneBlankRowAndTypingMakesItsLine) {
  // The title row and one blank row. The blank row is only shown: Strings() stays empty until
  // something is typed into it.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_TRUE(grid.Strings().Empty());
  GoTo(0, 0);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClicks(Editor(), "ab");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab="}));
  GoTo(0, 1);
  QTest::keyClicks(Editor(), "x=y");
  // The first '=' parts name and value, so a value may hold more of them, while a name may not
  // (see the next test).
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab=x=y"}));
}

TEST_F(GridTest, NameWithEqualsIsRefusedEachTimeAndKeepsTheLastValidName) {
  GoTo(0, 0);
  ASSERT_NE(Editor(), nullptr);
  // Typed a key at a time: "k" is stored, "k=" is refused, and "k=v" is refused again. That makes
  // two boxes, with the stored line left at "k=" while the editor goes on showing what was typed.
  QTest::keyClicks(Editor(), "k=v");
  EXPECT_TRUE(boxes.Boxes.empty()) << "no box while the editor's key handler runs";
  QApplication::processEvents();
  ASSERT_EQ(boxes.Boxes.size(), 2u) << "'=' and then 'v' still hold '='";
  EXPECT_EQ(boxes.Boxes[0].Text, "キーは等号記号（“=”）を含めません。.");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"k="}));
  EXPECT_EQ(Editor()->text(), "k=v");
  GoTo(0, 1);  // the editor closes: once more, and the cell shows the stored name
  QApplication::processEvents();
  EXPECT_EQ(boxes.Boxes.size(), 3u);
  EXPECT_EQ(grid.Keys(1), "k");
}

// Left and Right cross between a row's cells only from the edge of the text.
TEST_F(GridTest, LeftAndRightCrossToTheOtherCellOnlyFromTheEdgeOfTheText) {
  struct Row {
    int column;          // where the editor is open
    const char* line;    // the row's line
    int caret;           // caret position; -1: all text selected (as on arrival)
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int wantedColumn;
    const char* why;
  };
  constexpr int N = 0, V = 1;
  const Row rows[] = {
      {V, "ab=cd", 0, Qt::Key_Left, Qt::NoModifier, N, "caret at the start of a value"},
      {V, "ab=", 0, Qt::Key_Left, Qt::NoModifier, N, "empty value"},
      {V, "ab=cd", 1, Qt::Key_Left, Qt::NoModifier, V, "caret inside the text moves within it"},
      {V, "ab=cd", -1, Qt::Key_Left, Qt::NoModifier, V, "a selection is collapsed first"},
      {V, "ab=cd", 0, Qt::Key_Left, Qt::ShiftModifier, V, "Shift+Left selects, never crosses"},
      {V, "ab=cd", 0, Qt::Key_Left, Qt::KeypadModifier, N, "the keypad's Left is Left"},
      {V, "ab=cd", 2, Qt::Key_Right, Qt::NoModifier, V, "Right at the end of a value stays"},
      {N, "ab=cd", 2, Qt::Key_Right, Qt::NoModifier, V, "caret at the end of a name"},
      {N, "=cd", 0, Qt::Key_Right, Qt::NoModifier, V, "empty name"},
      {N, "ab=cd", 1, Qt::Key_Right, Qt::NoModifier, N, "caret inside the name"},
      {N, "ab=cd", -1, Qt::Key_Right, Qt::NoModifier, N, "a selection is collapsed first"},
      {N, "ab=cd", 0, Qt::Key_Left, Qt::NoModifier, N, "Left at the start of a name stays"},
      {N, "ab=cd", 1, Qt::Key_Home, Qt::NoModifier, N, "Home keeps its meaning"},
      {V, "ab=cd", 0, Qt::Key_End, Qt::NoModifier, V, "End keeps its meaning"},
  };
  for (const Row& r : rows) {
    // Every case starts from one row holding its own line. On the first turn the row deleted is
    // the empty grid's blank one.
    grid.DeleteRow(1);
    grid.AppendLine(r.line);
    // Visits the other cell first, so that the next call is a real move and opens a fresh editor
    // with its text selected. Setting the index that is already current would change nothing, and
    // the last case's caret or selection could remain.
    GoTo(0, 1 - r.column);
    GoTo(0, r.column);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr) << r.why;
    // Placing the caret also drops the selection made on arrival; a case with -1 skips this to
    // keep it.
    if (r.caret >= 0) editor->setCursorPosition(r.caret);
    QTest::keyClick(editor, r.key, r.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(grid.currentIndex().column(), r.wantedColumn) << r.why;
    ASSERT_NE(Editor(), nullptr) << r.why << ": an editor is open on the current cell";
    // The column alone could be right with the editor left over the old cell. The editor's
    // geometry is in the viewport's coordinates, which indexAt takes, so its centre must fall in
    // the current cell.
    EXPECT_EQ(grid.currentIndex(), grid.indexAt(Editor()->geometry().center())) << r.why;
  }
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(GridTest, CellTakesAPasteOfAnyLength) {
  // A QLineEdit stops at 32767 characters unless told otherwise, so the cell's editor needs a
  // higher limit for this to pass.
  const QString million(1000000, QLatin1Char('v'));
  QApplication::clipboard()->setText(million);
  GoTo(0, 1);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].size(), 1u + 1000000u) << "'=' and every pasted character";
}

// What a screen reader is told of the grid's cells, through Qt's own
// accessibility interfaces.
TEST_F(GridTest, CellsAreNamedByColumnTitleAndRow) {
  grid.SetTitleCaptions("Name", "Value");
  grid.AppendLine("user=alice");
  grid.AppendLine("lang=en");
  // Qt keeps and owns the interfaces it hands out, so the test does not delete them.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  struct Row {
    int row, column;
    const char* name;
    const char* description;
  };
  // The indexes count from 0 but the spoken names from 1, so row 1, column 1 reads "Value, row 2".
  const Row rows[] = {
      {0, 0, "Name, row 1", "user"},
      {0, 1, "Value, row 1", "alice"},
      {1, 1, "Value, row 2", "en"},
  };
  for (const Row& r : rows) {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(r.row, r.column);
    ASSERT_NE(cell, nullptr) << r.name;
    EXPECT_EQ(cell->text(QAccessible::Name), r.name);
    EXPECT_EQ(cell->text(QAccessible::Description), r.description) << r.name;
  }
  GoTo(1, 0);
  ASSERT_NE(Editor(), nullptr);
  QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(Editor());
  EXPECT_EQ(editor->text(QAccessible::Name), "Name, row 2") << "the focused editor is named as its cell";
  EXPECT_EQ(editor->text(QAccessible::Value), "lang");
}

TEST_F(GridTest, EscapeRestoresThenRemovesABlankRow) {
  grid.AppendLine("a=1");
  // Stored as an empty line. Once Escape has written the old, empty text back, the line reads "="
  // instead, and it must still count as blank for the second Escape to remove it.
  grid.AppendLine("");
  GoTo(1, 1);
  QTest::keyClicks(Editor(), "zz");
  EXPECT_EQ(Lines()[1], "=zz");
  QTest::keyClick(Editor(), Qt::Key_Escape);
  EXPECT_EQ(Lines()[1], "=") << "text before the edit written back";
  EXPECT_EQ(Editor()->text(), "");
  QTest::keyClick(Editor(), Qt::Key_Escape);  // nothing left to undo: the blank row goes
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a=1"}));
}

TEST_F(GridTest, BlankRowRemovedWhenTheCursorLeavesItButTheLastBlankRowStays) {
  grid.AppendLine("");
  grid.AppendLine("b=2");
  grid.AppendLine("");
  GoTo(0, 1);
  // Row 0 goes during this move, so the row asked for as 2 ends up as row 1, and the current index
  // has to follow it.
  GoTo(2, 1);  // leaves row 0, blank: removed; the chosen row moves up
  EXPECT_EQ(Lines(), (std::vector<std::string>{"b=2", ""}));
  EXPECT_EQ(grid.currentIndex().row(), 1);
  GoTo(0, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"b=2"}));
  grid.DeleteRow(1);
  EXPECT_TRUE(grid.Strings().Empty());
  EXPECT_EQ(grid.RowCount(), 2) << "an empty grid keeps its blank row";
}

TEST_F(GridTest, NoKeyAddsOrDeletesRowsAndEnterToggles) {
  grid.AppendLine("a=1");
  GoTo(0, 1);
  // Down on the last row, Insert and Ctrl+Delete are the keys most likely to add or delete a row
  // in a grid; here all three must leave the one line alone.
  QTest::keyClick(Editor(), Qt::Key_Down);
  QTest::keyClick(Editor(), Qt::Key_Insert);
  QTest::keyClick(Editor(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Strings().Count(), 1u);
  ASSERT_NE(Editor(), nullptr);
  // Fixes the starting state, so the first Enter has a selection to drop and leaves the caret at
  // the end, and the second selects everything again.
  Editor()->selectAll();
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_FALSE(Editor()->hasSelectedText());
  EXPECT_EQ(Editor()->cursorPosition(), Editor()->text().size());
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_EQ(Editor()->selectedText(), Editor()->text());
}

}  // namespace
