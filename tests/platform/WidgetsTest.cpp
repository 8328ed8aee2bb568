#include "ErrorBoxRecorder.h"
#include "platform/TAnchors.h"
#include "platform/TValueListEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Anchors, PlaceKeepsAnchoredEdges) {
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
  EXPECT_EQ(TAnchors::ParseEdges("left,top,right"), A::Left | A::Top | A::Right);
}

// A shown, focused grid whose cell editor is reachable.
class GridTest : public ::testing::Test {
protected:
  void SetUp() override {
    grid.resize(346, 78);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
  }
  QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
  void GoTo(int row, int column) {
    grid.setCurrentIndex(grid.model()->index(row, column));
    QApplication::processEvents();
  }
  std::vector<std::string> Lines() { return grid.Strings().Lines(); }

  TErrorBoxRecorder boxes;
  TValueListEditor grid;
};

TEST_F(GridTest, EmptyGridShowsOneBlankRowAndTypingMakesItsLine) {
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_TRUE(grid.Strings().Empty());
  GoTo(0, 0);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClicks(Editor(), "ab");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab="}));
  GoTo(0, 1);
  QTest::keyClicks(Editor(), "x=y");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab=x=y"}));
}

TEST_F(GridTest, NameWithEqualsIsRefusedEachTimeAndKeepsTheLastValidName) {
  GoTo(0, 0);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClicks(Editor(), "k=v");
  ASSERT_EQ(boxes.Boxes.size(), 2u) << "'=' and then 'v' still hold '='";
  EXPECT_EQ(boxes.Boxes[0].Text, "キーは等号記号（“=”）を含めません。.");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"k="}));
  EXPECT_EQ(Editor()->text(), "k=v");
  GoTo(0, 1);  // the editor closes: once more, and the cell shows the stored name
  EXPECT_EQ(boxes.Boxes.size(), 3u);
  EXPECT_EQ(grid.Keys(1), "k");
}

TEST_F(GridTest, EscapeRestoresThenRemovesABlankRow) {
  grid.AppendLine("a=1");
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
  QTest::keyClick(Editor(), Qt::Key_Down);
  QTest::keyClick(Editor(), Qt::Key_Insert);
  QTest::keyClick(Editor(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Strings().Count(), 1u);
  ASSERT_NE(Editor(), nullptr);
  Editor()->selectAll();
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_FALSE(Editor()->hasSelectedText());
  EXPECT_EQ(Editor()->cursorPosition(), Editor()->text().size());
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_EQ(Editor()->selectedText(), Editor()->text());
}

}  // namespace
