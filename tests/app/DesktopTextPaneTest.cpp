// The text pane on a desktop: what another application gets of its
// selection through the X11 primary selection and the clipboard, read by a
// process of its own as a paste would, and the rows of long lines as the
// pane shows them in the window.
#include "DesktopClipboardReader.h"
#include "OneLayoutRows.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TRowSegments.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PaneWaitMs = 10000;
constexpr char ReadArgument[] = "--print-clipboard";

// What another process, pasting, gets from `mode` ("primary" or "clipboard").
// This process serves the request meanwhile, from its event loop.
QString PastedElsewhere(const char* mode) {
  QProcess reader;
  reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ReadArgument), QString::fromLatin1(mode)});
  if (!reader.waitForStarted(PaneWaitMs)) return QStringLiteral("(the reader did not start)");
  if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, PaneWaitMs)) {
    reader.kill();
    reader.waitForFinished(PaneWaitMs);
    return QStringLiteral("(the reader did not finish)");
  }
  return QString::fromUtf8(reader.readAllStandardOutput());
}

class DesktopTextPaneTest : public ShownWindowTest {
protected:
  TMemo* Memo() { return form->memoHTML; }
  void ShowText(const std::string& text) {
    form->pageHTML->setCurrentWidget(form->tabSource);
    Memo()->SetText(text);
    Memo()->setFocus();
    QApplication::processEvents();
  }
  QPoint At(std::size_t offset) { return Memo()->CharacterRect(offset).center(); }
};

TEST_F(DesktopTextPaneTest, ADraggedSelectionIsPastedElsewhereAndOutlivesTheText) {
  ShowText("first line\nsecond line\nthird");
  ASSERT_TRUE(QApplication::clipboard()->supportsSelection()) << "an X server has a primary selection";
  QTest::mousePress(Memo()->viewport(), Qt::LeftButton, {}, At(0));
  QTest::mouseMove(Memo()->viewport(), At(8));
  QTest::mouseMove(Memo()->viewport(), At(17));
  QTest::mouseRelease(Memo()->viewport(), Qt::LeftButton, {}, At(17));
  ASSERT_EQ(Memo()->SelectedText(), "first line\r\nsecond");
  EXPECT_EQ(PastedElsewhere("primary"), "first line\nsecond") << "the drag's selection, as the pane copies it";

  // A selection made by keys is offered too.
  QTest::keyClick(Memo(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(PastedElsewhere("primary"), "first line\nsecond line\nthird");

  // The reply replaced: the selection goes, what was offered stays as it was.
  ShowText("another reply");
  EXPECT_FALSE(Memo()->HasSelection());
  EXPECT_EQ(PastedElsewhere("primary"), "first line\nsecond line\nthird");

  // Ctrl+C puts the selection on the clipboard, made when pasted.
  Memo()->Select(8, 13);
  QTest::keyClick(Memo(), Qt::Key_C, Qt::ControlModifier);
  ShowText("yet another reply");
  EXPECT_EQ(PastedElsewhere("clipboard"), "reply");

  // The same reply again in a block of its own (posted twice): the pane and
  // the selection it offers move to the new block, and the old one goes.
  const auto blockOf = [](std::weak_ptr<const std::string>& watch) {
    auto owner = std::make_shared<const std::string>("posted twice\r\n");
    watch = owner;
    return TSharedBytes(owner, {reinterpret_cast<const std::uint8_t*>(owner->data()), owner->size()});
  };
  std::weak_ptr<const std::string> first, second;
  Memo()->SetText(blockOf(first));
  Memo()->SelectAll();
  ASSERT_EQ(PastedElsewhere("primary"), "posted twice\n");
  Memo()->SetText(blockOf(second));
  EXPECT_TRUE(Memo()->HasSelection());
  EXPECT_TRUE(first.expired()) << "the first block is held by nothing, the offered selection included";
  EXPECT_EQ(PastedElsewhere("primary"), "posted twice\n");
}

TEST_F(DesktopTextPaneTest, ATripleClickSelectsTheLineAndOffersIt) {
  ShowText("one two\nthree four five\nsix");
  const QPoint four = At(std::string("one two\nthree f").size());
  QTest::mouseDClick(Memo()->viewport(), Qt::LeftButton, {}, four);
  EXPECT_EQ(Memo()->SelectedText(), "four");
  QTest::mouseClick(Memo()->viewport(), Qt::LeftButton, {}, four);
  EXPECT_EQ(Memo()->SelectedText(), "three four five\r\n");
  EXPECT_EQ(PastedElsewhere("primary"), "three four five\n");
}

std::string Blocks(std::size_t characters) {
  std::string line;
  char block[16];
  for (std::size_t at = 0; line.size() < characters; at += 10) {
    std::snprintf(block, sizeof block, "%09zu|", at);
    line += block;
  }
  line.resize(characters);
  return line;
}

// Around piece edges and run starts of long lines, the rows the pane shows
// start where one layout of the whole line starts its rows: at once within
// the first run, after the pane's walk over the line's rows further on.
TEST_F(DesktopTextPaneTest, LongLinesShowRowsThatEndOnlyAtThePanesWidth) {
  std::string accents = "a";
  for (int i = 0; i < 1500; ++i) accents += "e\xCC\x81";
  struct Row {
    std::string line;
    std::vector<std::size_t> edges;
    const char* why;
  };
  const Row rows[] = {
      {Blocks(30'000), {2048, 4096, 6144, 8192}, "numbered blocks: no short row at a piece's edge"},
      {accents, {2048, 4096}, "accented letters: no accent starts a row"},
      {Blocks(200'000), {32'768, 65'536, 131'072, 196'000}, "numbered blocks, 200,000: no short row where a run starts"},
  };
  for (const Row& r : rows) {
    ShowText(r.line);
    const std::vector<std::size_t> wanted = RowStartsOfOneLayout(r.line, Memo()->font(), Memo()->TextWidth());
    // The starts of the rows on screen, from the top down.
    const auto shownRows = [&] {
      const QRect first = Memo()->CharacterRect(Memo()->TopOffset());
      std::vector<std::size_t> shown;
      if (first.isEmpty()) return shown;
      for (int y = first.center().y(); y < Memo()->viewport()->height() - first.height(); y += first.height())
        shown.push_back(Memo()->OffsetAt(QPoint(0, y)));
      return shown;
    };
    const auto asOneLayout = [&] {
      const std::vector<std::size_t> shown = shownRows();
      if (shown.empty()) return false;
      const auto from = std::lower_bound(wanted.begin(), wanted.end(), shown.front());
      return static_cast<std::size_t>(wanted.end() - from) >= shown.size() &&
             shown == std::vector<std::size_t>(from, from + static_cast<std::ptrdiff_t>(shown.size()));
    };
    for (const std::size_t edge : r.edges) {
      Memo()->ScrollToOffset(edge - 300);
      QApplication::processEvents();
      ASSERT_FALSE(shownRows().empty()) << r.why;
      if (edge + PieceBytes < RunBytes)
        EXPECT_TRUE(asOneLayout()) << r.why << " around byte " << edge << ", at once";
      else
        EXPECT_TRUE(QTest::qWaitFor(asOneLayout, 20'000)) << r.why << " around byte " << edge;
      for (const std::size_t start : shownRows())
        EXPECT_NE(static_cast<unsigned char>(r.line[start]), 0xCC) << r.why << ": a row starts with an accent";
    }
  }
}

}  // namespace

int PrintClipboardIfAsked(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], ReadArgument) != 0) return -1;
  QGuiApplication application(argc, argv);
  const bool primary = std::strcmp(argv[2], "primary") == 0;
  const QByteArray text =
      QGuiApplication::clipboard()->text(primary ? QClipboard::Selection : QClipboard::Clipboard).toUtf8();
  std::fwrite(text.data(), 1, static_cast<std::size_t>(text.size()), stdout);
  return 0;
}
