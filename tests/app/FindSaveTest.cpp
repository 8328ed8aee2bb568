// Find in the reply and saving it, through the window: the find bar's
// table of moves, its room, keys and count, what a screen reader hears, and
// saves of the reply as it came and of the shown text that succeed or fail;
// the menus that offer them, the name and folder the dialog is given, and
// the one signature table that both the reader and the name come from.

#include "../platform/ErrorBoxRecorder.h"
#include "PlainLines.h"
#include "PictureFixtures.h"
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "platform/TMemoryStream.h"
#include "exchange/TExchangePage.h"
#include "find/TFindBar.h"
#include "find/TMemoFinder.h"
#include "pictures/PictureKinds.h"
#include "platform/TImage.h"
#include "platform/TValueListEditor.h"
#include "save/TFileSaver.h"
#include "ScriptedSave.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TRowSegments.h"
#include "platform/textview/TTextLines.h"
#include "platform/textview/TextSegments.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <typeinfo>

namespace {

using namespace picture_fixtures;
// Bounds the waits in this file, for focus, layout and counting as well as for saves. qWaitFor
// returns as soon as its condition holds, so a generous value costs time only when a test fails.
constexpr int SaveWaitMs = 10000;

// Opened as binary so that line breaks compare byte for byte. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names that begin with a dot count too, except the two standard entries, so a hidden temporary
// file would show. A folder that cannot be opened gives 0, the same as an empty one.
std::size_t EntriesIn(const std::string& folder) {
  std::size_t n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++n;
    closedir(dir);
  }
  return n;
}

class FindSaveTest : public ShownWindowTest {
protected:
  void Type(const QString& needle) {
    QLineEdit* field = form->FindBar()->Field();
    field->clear();
    // A line break cannot be typed into the field, and the test's keyboard
    // types ASCII only: the rest comes in pasted.
    if (std::any_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; }))
      field->setText(needle);
    else
      QTest::keyClicks(field, needle);
  }
  QString Status() const { return form->FindBar()->Status(); }
  std::pair<std::size_t, std::size_t> Selection() const {
    return {form->memoHTML->SelectionStart(), form->memoHTML->SelectionEnd()};
  }
  bool WaitForCount() {
    return QTest::qWaitFor([&] { return !form->Finder().Counting(); }, SaveWaitMs);
  }
  std::string MakeFolder() {
    char pattern[] = "/tmp/findsave-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
  }
  bool SaveTextTo(const QString& path) {
    TScriptedSaveDialog dialog(path.toStdString());
    TSaveWatch save(form->Saver());
    form->SaveTextAs();
    return save.WaitForEnd(SaveWaitMs) && save.Written();
  }
  // Presses Ctrl+S with the dialog answering `path`: the name the dialog was
  // offered, or nothing when no dialog came; true in `saved` once the file is written.
  std::optional<QString> PressCtrlS(const std::string& path, bool& saved) {
    TScriptedSaveDialog dialog(path);
    TSaveWatch save(form->Saver());
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    if (dialog.Offered) {
      EXPECT_TRUE(save.WaitForEnd(SaveWaitMs));
    }
    saved = save.Written();
    return dialog.Offered;
  }

  TErrorBoxRecorder boxes;
};

// Each row: the reply, the needle, the case setting, the moves after typing
// (> next, < previous), and the selection and status wanted after them.
TEST_F(FindSaveTest, MovesTable) {
  struct Row {
    std::string text;
    QString needle;
    bool matchCase;
    std::string moves;
    std::size_t start, end;
    QString status;
    const char* why;
  };
  const std::string overPiece = std::string(PieceBytes - 2, 'x') + "needle" + std::string(10, 'x');
  std::string wrappedLine;
  for (int i = 0; i < 200; ++i) wrappedLine += "word ";
  wrappedLine += "target";
  const Row rows[] = {
      {"one two one", u"one"_qs, false, "", 0, 3, u"1 of 2"_qs, "typing finds the first from the caret"},
      {"one two one", u"one"_qs, false, ">", 8, 11, u"2 of 2"_qs, "Enter goes to the next"},
      {"one two one", u"one"_qs, false, ">>", 0, 3, u"1 of 2, wrapped to the start"_qs, "and wraps at the end, saying so"},
      {"one two one", u"one"_qs, false, "<", 8, 11, u"2 of 2, wrapped to the end"_qs, "back from the first wraps to the last"},
      {"One two one", u"one"_qs, true, "", 8, 11, u"1 of 1"_qs, "Match case"},
      {"One two one", u"ONE"_qs, false, ">", 8, 11, u"2 of 2"_qs, "case ignored by default"},
      {"ab\r\ncd", u"b\r\ncd"_qs, false, "", 1, 6, u"1 of 1"_qs, "a match over a CR LF, both its bytes selected"},
      {"ab\r\ncd", u"b\ncd"_qs, false, "", 1, 6, u"1 of 1"_qs, "the needle's LF is the text's CR LF"},
      {"ab\rcd", u"b\r\ncd"_qs, false, "", 1, 5, u"1 of 1"_qs, "the needle's CR LF is the text's lone CR"},
      {overPiece, u"needle"_qs, false, "", PieceBytes - 2, PieceBytes + 4, u"1 of 1"_qs, "a match over a 2 KiB piece"},
      {"Gr\xfc\xdf Gr\xc3\xbc\xc3\x9f", u"grüß"_qs, false, ">", 5, 11, u"2 of 2"_qs, "Windows-1252 and UTF-8 bytes alike"},
      {wrappedLine, u"target"_qs, false, "", 1000, 1006, u"1 of 1"_qs, "a match in a wrapped row"},
      {"abc", u"x"_qs, false, ">", 0, 0, u"No match"_qs, "nothing found"},
      {"aaaa", u"aa"_qs, false, ">>", 2, 4, u"3 of 3"_qs, "overlapping matches"},
      {"one two one one", u"one"_qs, false, ">><", 8, 11, u"2 of 3"_qs, "back after forward: passed-over text is no gap"},
      {"one two one one", u"one"_qs, false, "<<>", 12, 15, u"3 of 3"_qs, "forward after a wrap to the end"},
      {"x one", u"one"_qs, false, ">>>", 2, 5, u"1 of 1, wrapped to the start"_qs, "one match, wrapped each time"},
  };
  for (const Row& r : rows) {
    Deliver("\x01");  // a different text first, so each row starts from the caret at 0
    Deliver(r.text);
    form->FindBar()->Field()->clear();
    form->FindInText();
    form->FindBar()->MatchCaseBox()->setChecked(r.matchCase);
    Type(r.needle);
    for (char move : r.moves) QTest::keyClick(form->FindBar()->Field(), Qt::Key_Return, move == '<' ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(Selection(), std::make_pair(r.start, r.end)) << r.why;
    EXPECT_EQ(Status().toStdString(), r.status.toStdString()) << r.why;
    if (r.end > r.start) {
      EXPECT_FALSE(form->memoHTML->CharacterRect(r.start).isEmpty()) << r.why << ": in view";
    }
    QTest::keyClick(form->FindBar()->Field(), Qt::Key_Escape);
  }
}

TEST_F(FindSaveTest, BarTakesRoomAndEscapeLeavesTheMatchForCopy) {
  Deliver("alpha beta gamma");
  // Measured before the bar opens, as the height the pane must return to after Escape.
  const int designed = form->memoHTML->height();
  // Starts outside the pane, so the shortcut has to work from another field and bring the Source
  // tab forward itself.
  form->edtURL->setFocus();
  QTest::keyClick(form->edtURL, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->FindBar()->Field()->hasFocus(); }, SaveWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->height() < designed; }, SaveWaitMs)) << "the pane gives up room";
  QTest::keyClicks(form->FindBar()->Field(), "beta");
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_Escape);
  EXPECT_TRUE(form->FindBar()->isHidden());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->hasFocus(); }, SaveWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->height() == designed; }, SaveWaitMs)) << "and gets it back";
  // Emptied first, so that "beta" can have come only from the copy below.
  QApplication::clipboard()->clear();
  QTest::keyClick(form->memoHTML, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "beta");
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(FindSaveTest, FieldShowsNoMatchInRedAndAnEmptyNeedleSaysNothing) {
  Deliver("some text");
  form->FindInText();
  QLineEdit* field = form->FindBar()->Field();
  // Read before any search, so the checks compare with the field's own colour under whatever
  // palette is in use.
  const QColor normal = field->palette().color(QPalette::Base);
  Type(u"zzz"_qs);
  EXPECT_EQ(Status().toStdString(), "No match");
  EXPECT_NE(field->palette().color(QPalette::Base), normal);
  Type(QString());
  EXPECT_EQ(Status().toStdString(), "");
  EXPECT_EQ(field->palette().color(QPalette::Base), normal);
  Type(u"text"_qs);
  EXPECT_EQ(Status().toStdString(), "1 of 1");
  // Enter in the field moves, and never presses the window's default button.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(Status().toStdString(), "1 of 1, wrapped to the start");
}

TEST_F(FindSaveTest, ScreenReaderNames) {
  Deliver("x y x");
  form->FindInText();
  Type(u"x"_qs);
  EXPECT_EQ(form->FindBar()->Field()->accessibleName(), "Find");
  EXPECT_EQ(form->FindBar()->MatchCaseBox()->accessibleName(), "Match case");
  // The count is part of the label's accessible name, so a screen reader gets the position and not
  // just a fixed title.
  EXPECT_EQ(form->FindBar()->CountLabel()->accessibleName(), "Matches: 1 of 2");
}

// A large text is counted on the counter's thread: "of many…" until then,
// and a new needle starts a new count that the old one cannot overtake.
TEST_F(FindSaveTest, LargeTextCountedOffTheInterfaceThread) {
  // 24 MiB of filler with "seek" 1000 bytes into each MiB, which makes 24 matches, and a single
  // "last" in the final four bytes.
  std::string text(std::size_t{24} << 20, 'x');
  for (std::size_t at = 1000; at < text.size(); at += std::size_t{1} << 20) text.replace(at, 4, "seek");
  text.replace(text.size() - 4, 4, "last");
  Deliver(text);
  form->FindInText();
  Type(u"seek"_qs);
  EXPECT_TRUE(Status().endsWith(u"of many\u2026"_qs)) << Status().toStdString();
  // Typed while the count for "seek" is still open. If that older result were taken for the new
  // needle, the status would end in 24 instead of 1.
  Type(u"last"_qs);
  ASSERT_TRUE(WaitForCount());
  EXPECT_EQ(Status().toStdString(), "1 of 1");
  EXPECT_EQ(Selection(), std::make_pair(text.size() - 4, text.size()));
  Type(u"seek"_qs);
  ASSERT_TRUE(WaitForCount());
  EXPECT_EQ(Status().toStdString(), "1 of 24");
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_Return);
  EXPECT_EQ(Status().toStdString(), "2 of 24");
  // A new reply while counting: the count lets go of the old bytes.
  Type(u"x"_qs);
  // The new text has no x at all, so "No match" cannot come from the bytes the running count was
  // started on.
  Deliver(std::string(std::size_t{12} << 20, 'y'));
  EXPECT_EQ(Status().toStdString(), "No match");
}

// A text larger than is searched at once: where the part near the caret
// holds no match, the rest is searched off the interface thread, each key
// starting again; Enter pressed meanwhile moves once the match is found.
TEST_F(FindSaveTest, LongSearchOffTheInterfaceThread) {
  std::string text(std::size_t{80} << 20, 'x');
  text.replace(1000, 4, "seek");
  text.replace(text.size() - 4, 4, "last");
  Deliver(text);
  form->FindInText();
  Type(u"seek"_qs);
  EXPECT_FALSE(form->Finder().Searching()) << "found near the caret, at once";
  EXPECT_EQ(Selection(), std::make_pair(std::size_t{1000}, std::size_t{1004}));
  Type(u"las"_qs);
  EXPECT_TRUE(form->Finder().Searching());
  EXPECT_EQ(Status().toStdString(), "Searching\u2026");
  Type(u"last"_qs);  // cleared and typed again: each key replaces the search before it
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Finder().Searching(); }, SaveWaitMs));
  EXPECT_EQ(Selection(), std::make_pair(text.size() - 4, text.size()));
  ASSERT_TRUE(WaitForCount());
  EXPECT_EQ(Status().toStdString(), "1 of 1");
  // From the only match: forward finds nothing to the end and wraps, off the thread.
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_Return);
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_Return);  // asked for while searching
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Finder().Searching(); }, SaveWaitMs));
  EXPECT_EQ(Selection(), std::make_pair(text.size() - 4, text.size()));
  EXPECT_EQ(Status().toStdString(), "1 of 1, wrapped to the start");
  // A new reply while searching: the search is given up.
  Type(u"lastx"_qs);
  Deliver(std::string(std::size_t{12} << 20, 'y'));
  EXPECT_FALSE(form->Finder().Searching());
  EXPECT_EQ(Status().toStdString(), "No match");
}

TEST_F(FindSaveTest, SaveTextWritesThePanesBytes) {
  // The length is passed because the literal holds a zero byte, which would otherwise end it. The
  // pane's text stops at that byte and has CR LF for the lone LF and the lone CR, and the saved
  // file must match that, not the reply.
  Deliver(std::string("line one\nline two\r\nthree\rfour\0hidden", 36));
  const std::string folder = MakeFolder();
  const std::string path = folder + "/reply.txt";
  ASSERT_TRUE(SaveTextTo(QString::fromStdString(path)));
  EXPECT_EQ(ReadFile(path), form->memoHTML->Text());
  EXPECT_EQ(ReadFile(path), "line one\r\nline two\r\nthree\r\nfour");
  EXPECT_TRUE(boxes.Boxes.empty());
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

// Every kind of line break, held as it came, through everything that reads
// the pane: the lines and what each shows (to a screen reader too, each
// break one unit), the caret over a break both ways and at the line's end,
// selection and copy (LF breaks), save as text (CR LF), and find of a word
// after the break, selected exactly and counted.
TEST_F(FindSaveTest, LineBreaksOfEveryKindTable) {
  const auto words = [](std::size_t bytes) {
    std::string line;
    while (line.size() < bytes) line += "word ";
    line.resize(bytes);
    return line;
  };
  struct Row {
    std::string reply;
    QString needle;  // found once, after the first break where there is one
    const char* why;
  };
  const Row rows[] = {
      {"one\r\ntwo", u"two"_qs, "CR LF: one break of two bytes"},
      {"one\rtwo", u"two"_qs, "a lone CR"},
      {"one\ntwo", u"two"_qs, "a lone LF"},
      {"one\n\rtwo", u"two"_qs, "LF CR: two breaks, an empty line between"},
      {"one\r\n\r\ntwo", u"two"_qs, "two CR LFs: an empty line between"},
      {"one\r", u"one"_qs, "a CR at the very end"},
      {std::string("one\r\0\ntwo", 9), u"one"_qs, "a CR LF cut by the zero byte: a lone CR at the end"},
      {words(TTextLines::BlockBytes - 1) + "\r\nafter", u"after"_qs, "a CR LF across the 4 KiB block edge"},
      {words(RunBytes - 1) + "\r\nafter\r\n" + words(100), u"after"_qs, "a CR LF across the 32 KiB run edge"},
  };
  const std::string folder = MakeFolder();
  for (const Row& r : rows) {
    Deliver("\x01");  // a different text first, so each row starts from the caret at 0
    Deliver(r.reply);
    TMemo& memo = *form->memoHTML;
    const std::string held = r.reply.substr(0, r.reply.find('\0'));
    const std::vector<TPlainLine> plain = PlainLines(held);
    ASSERT_EQ(std::string(memo.Lines().Data(), memo.Lines().Size()), held) << r.why << ": held as it came";
    EXPECT_EQ(memo.Lines().LineCount(), plain.size()) << r.why;

    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    int unit = 0;
    for (const TPlainLine& line : plain) {
      const QString shown = QString::fromLatin1(held.substr(line.Start, line.End - line.Start));
      const bool broken = line.Next > line.End;
      int start = 0, end = 0;
      EXPECT_EQ(reader->textAtOffset(unit, QAccessible::LineBoundary, &start, &end), shown + (broken ? u"\n"_qs : QString()))
          << r.why << ": line at " << line.Start;
      unit += static_cast<int>(shown.size()) + (broken ? 1 : 0);
    }
    EXPECT_EQ(reader->characterCount(), unit) << r.why << ": each break one unit";

    if (plain.size() > 1) {
      const TPlainLine& first = plain[0];
      memo.setFocus();
      memo.Select(first.End, first.End);
      QTest::keyClick(&memo, Qt::Key_Right);
      EXPECT_EQ(memo.CaretPosition(), first.Next) << r.why << ": Right passes the whole break";
      QTest::keyClick(&memo, Qt::Key_Left);
      EXPECT_EQ(memo.CaretPosition(), first.End) << r.why << ": Left comes back before it";
      QTest::keyClick(&memo, Qt::Key_Home);
      QTest::keyClick(&memo, Qt::Key_End);
      EXPECT_EQ(memo.CaretPosition(), first.End) << r.why << ": End stops before the break";
      QTest::keyClick(&memo, Qt::Key_Right, Qt::ShiftModifier);
      EXPECT_EQ(memo.CopiedText(), u"\n"_qs) << r.why << ": Shift+Right selects the break, copied as LF";
      memo.Select(first.End + 1, first.End + 1);
      EXPECT_TRUE(memo.CaretPosition() == first.End || memo.CaretPosition() == first.Next)
          << r.why << ": no caret between a CR and its LF";
      EXPECT_EQ(memo.CaretPosition(), first.Next == first.End + 2 ? first.End : first.End + 1) << r.why;
    }

    memo.SelectAll();
    EXPECT_EQ(memo.CopiedText().toStdString(), PlainWithBreaks(held, "\n")) << r.why << ": copy gives LF breaks";
    EXPECT_EQ(memo.SelectedText().toStdString(), PlainWithBreaks(held, "\r\n")) << r.why << ": the pane's text, CR LF";
    const std::string path = folder + "/shown.txt";
    ASSERT_TRUE(SaveTextTo(QString::fromStdString(path))) << r.why;
    EXPECT_EQ(ReadFile(path), PlainWithBreaks(held, "\r\n")) << r.why << ": saved with CR LF breaks";
    ::unlink(path.c_str());

    memo.Select(0, 0);
    form->FindBar()->Field()->clear();
    form->FindInText();
    Type(r.needle);
    const std::size_t at = held.find(r.needle.toStdString());
    EXPECT_EQ(Selection(), std::make_pair(at, at + static_cast<std::size_t>(r.needle.size()))) << r.why << ": found exactly";
    ASSERT_TRUE(WaitForCount()) << r.why;
    EXPECT_EQ(Status().toStdString(), "1 of 1") << r.why;
    QTest::keyClick(form->FindBar()->Field(), Qt::Key_Escape);
  }
  ::rmdir(folder.c_str());
}

TEST_F(FindSaveTest, SaveIntoAFolderThatIsNotThereShowsTheReason) {
  Deliver("text");
  const std::string folder = MakeFolder();
  EXPECT_FALSE(SaveTextTo(QString::fromStdString(folder + "/gone/reply.txt")));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  // Compared with strerror's own text, so the check does not depend on the system's wording.
  EXPECT_NE(boxes.Boxes[0].Text.find(std::strerror(ENOENT)), std::string::npos) << boxes.Boxes[0].Text;
  EXPECT_EQ(EntriesIn(folder), 0u);
  ::rmdir(folder.c_str());
}

// A read-only folder and a full disk, as small tmpfs mounts (tests run as
// root, where folder permissions do not bite): the box gives the system's
// reason and the folder keeps only what it held.
TEST_F(FindSaveTest, SaveOntoAReadOnlyOrFullFileSystemShowsTheReason) {
  struct Row {
    const char* options;
    bool readOnly;
    std::size_t replyBytes;
    int error;
    const char* why;
  };
  // 100 bytes would fit easily, so the first row can fail only on the read-only flag; 2 MiB cannot
  // fit in 256 KiB, so the second must run out of space.
  const Row rows[] = {
      {"size=1m", true, 100, EROFS, "a read-only folder"},
      {"size=256k", false, std::size_t{2} << 20, ENOSPC, "a full disk"},
  };
  for (const Row& r : rows) {
    const std::string folder = MakeFolder();
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, r.options) != 0) {
      ::rmdir(folder.c_str());
      GTEST_SKIP() << "mount refused: the writer's own tests cover these with a file size limit";
    }
    // The old reply is written while the mount still takes writes, and its stream is closed at
    // once: Linux refuses a read-only remount while a file there is open for writing.
    const std::string old = folder + "/reply.txt";
    { std::ofstream(old, std::ios::binary) << "the old reply"; }
    if (r.readOnly) {
      EXPECT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << r.why;
    }
    Deliver(std::string(r.replyBytes, 'r'));
    // The recorder lasts for the whole test, so it is emptied to make the count below this row's
    // own.
    boxes.Boxes.clear();
    EXPECT_FALSE(SaveTextTo(QString::fromStdString(old))) << r.why;
    EXPECT_EQ(boxes.Boxes.size(), 1u) << r.why;
    // A missing box gives an empty text here, so the row fails its checks instead of reading from
    // an empty list.
    const std::string text = boxes.Boxes.empty() ? std::string() : boxes.Boxes[0].Text;
    EXPECT_NE(text.find(std::strerror(r.error)), std::string::npos) << r.why << ": " << text;
    // The one entry is the old reply; a temporary file left by the failed save would make it two.
    EXPECT_EQ(EntriesIn(folder), 1u) << r.why << ": nothing left beside the old file";
    EXPECT_EQ(ReadFile(old), "the old reply") << r.why;
    ::umount(folder.c_str());
    ::rmdir(folder.c_str());
  }
}

TEST_F(FindSaveTest, SavePictureWritesTheBytesAsReceived) {
  const std::string gif = SingleFrameGif();
  Deliver(gif);
  ASSERT_EQ(form->pageHTML->currentWidget(), form->tabImage);
  const std::string folder = MakeFolder();
  const std::string path = folder + "/reply.gif";
  TScriptedSaveDialog dialog(path);
  TSaveWatch save(form->Saver());
  form->SaveReplyAs();
  ASSERT_TRUE(save.WaitForEnd(SaveWaitMs));
  EXPECT_TRUE(*save.Saved);
  EXPECT_EQ(dialog.Offered.value_or(QString()), "reply.gif");
  EXPECT_EQ(ReadFile(path), gif);
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

// Ctrl+S writes the last reply's bytes as they came, whichever page is in
// front: line breaks of every kind, Windows-1252 bytes and a zero byte the
// pane never shows all reach the file.
TEST_F(FindSaveTest, CtrlSSavesTheReplyAsItCameOnEitherPage) {
  struct Row {
    std::string reply;
    bool sourceInFront;
    const char* why;
  };
  static constexpr char Mixed[] = "a\rb\nc\r\nd\n\re\x80\x9f\xe9\xff" "\0" "after the zero byte, unseen\r\r\n";
  const std::string mixed(Mixed, sizeof Mixed - 1);
  const std::string exif = AsText({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00, 0x00});
  const Row rows[] = {
      {mixed, true, "text: not the pane's CR LF, nothing cut at the zero byte"},
      {mixed, false, "the same with the Image page in front"},
      {SingleFrameGif(), true, "a picture saved from the empty Source page is the picture, not 0 bytes"},
      {SmallJpeg(), false, "a picture from its own page"},
      {exif, true, "an Exif JPEG, shown as text, is saved whole"},
  };
  const std::string folder = MakeFolder();
  for (const Row& r : rows) {
    Deliver(r.reply);
    form->pageHTML->setCurrentWidget(r.sourceInFront ? form->tabSource : form->tabImage);
    const std::string path = folder + "/reply";
    bool saved = false;
    EXPECT_TRUE(PressCtrlS(path, saved).has_value()) << r.why;
    EXPECT_TRUE(saved) << r.why;
    EXPECT_EQ(ReadFile(path), r.reply) << r.why;
    ::unlink(path.c_str());
  }
  EXPECT_TRUE(boxes.Boxes.empty());
  ::rmdir(folder.c_str());
}

TEST_F(FindSaveTest, CtrlSBeforeAnyReplyOffersNothing) {
  const std::string folder = MakeFolder();
  bool saved = false;
  for (QWidget* page : {form->tabImage, form->tabSource}) {
    form->pageHTML->setCurrentWidget(page);
    EXPECT_FALSE(PressCtrlS(folder + "/reply", saved).has_value());
  }
  EXPECT_EQ(EntriesIn(folder), 0u);
  ::rmdir(folder.c_str());
}

// The entries of the text pane's and the picture's menus: the reply first,
// with its key shown, on either page, once there is a reply; the shown text
// only when the pane shows some.
TEST_F(FindSaveTest, MenusOfferTheReplyAndTheShownText) {
  struct TEntry {
    QString text;
    bool enabled;
    QKeySequence keys;
  };
  struct Row {
    std::optional<std::string> reply;
    std::vector<TEntry> textMenu, pictureMenu;
    const char* why;
  };
  const QKeySequence save(QKeySequence::Save), none;
  const Row rows[] = {
      {std::nullopt, {{u"Save reply as\u2026"_qs, false, save}, {u"Save shown text as\u2026"_qs, false, none}},
       {{u"Save reply as\u2026"_qs, false, save}}, "nothing to save before the first reply"},
      {"some text", {{u"Save reply as\u2026"_qs, true, save}, {u"Save shown text as\u2026"_qs, true, none}},
       {{u"Save reply as\u2026"_qs, true, save}}, "a text reply: both"},
      {SingleFrameGif(), {{u"Save reply as\u2026"_qs, true, save}, {u"Save shown text as\u2026"_qs, false, none}},
       {{u"Save reply as\u2026"_qs, true, save}}, "a picture: the reply from either page, no text"},
  };
  for (const Row& r : rows) {
    if (r.reply) Deliver(*r.reply);
    std::vector<TEntry> textMenu, pictureMenu;
    const auto entriesOf = [](QMenu& menu, std::vector<TEntry>& entries) {
      for (QAction* action : menu.actions())
        if (action->text().startsWith(u"Save"_qs)) {
          entries.push_back({action->text(), action->isEnabled(), action->shortcut()});
          if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << action->text().toStdString();
          }
        }
    };
    {
      QMenu menu;
      form->memoHTML->OnContextMenu(menu);
      entriesOf(menu, textMenu);
    }
    // The picture's menu runs its own loop: read and closed from inside it.
    QTimer::singleShot(0, form.get(), [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        entriesOf(*menu, pictureMenu);
        menu->close();
      }
    });
    form->pageHTML->setCurrentWidget(form->tabImage);
    emit form->imgImage->customContextMenuRequested(QPoint(1, 1));
    ASSERT_EQ(textMenu.size(), r.textMenu.size()) << r.why;
    ASSERT_EQ(pictureMenu.size(), r.pictureMenu.size()) << r.why;
    for (std::size_t i = 0; i < r.textMenu.size(); ++i) {
      EXPECT_EQ(textMenu[i].text, r.textMenu[i].text) << r.why;
      EXPECT_EQ(textMenu[i].enabled, r.textMenu[i].enabled) << r.why << ": " << r.textMenu[i].text.toStdString();
      EXPECT_EQ(textMenu[i].keys, r.textMenu[i].keys) << r.why;
    }
    for (std::size_t i = 0; i < r.pictureMenu.size(); ++i) {
      EXPECT_EQ(pictureMenu[i].text, r.pictureMenu[i].text) << r.why;
      EXPECT_EQ(pictureMenu[i].enabled, r.pictureMenu[i].enabled) << r.why;
      EXPECT_EQ(pictureMenu[i].keys, r.pictureMenu[i].keys) << r.why;
    }
  }
}

// Every row of the signature table, through each part that reads it: the
// reply presentation picks that row's reader, and the save offers that
// row's ending. The fixtures must cover every row.
TEST_F(FindSaveTest, EverySignatureRowPicksItsReaderAndItsName) {
  const std::string fixtures[] = {SingleFrameGif(), SmallJpeg(), AlphaPng()};
  std::set<const TPictureKind*> covered;
  const std::string folder = MakeFolder();
  for (const std::string& bytes : fixtures) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const TPictureKind* kind = PictureKindOf({first, bytes.size()});
    ASSERT_NE(kind, nullptr);
    covered.insert(kind);
    const std::string ending(kind->Extension);
    Deliver(bytes);
    EXPECT_EQ(form->pageHTML->currentWidget(), form->tabImage) << ending;
    ASSERT_NE(form->imgImage->Picture().Graphic(), nullptr) << ending;
    const std::unique_ptr<TGraphic> reader = kind->CreateReader();
    EXPECT_EQ(typeid(*form->imgImage->Picture().Graphic()), typeid(*reader)) << ending;
    bool saved = false;
    EXPECT_EQ(QFileInfo(PressCtrlS(folder + "/picture", saved).value_or(QString())).fileName().toStdString(),
              "reply." + ending);
    EXPECT_TRUE(saved) << ending;
    ::unlink((folder + "/picture").c_str());
  }
  EXPECT_EQ(covered.size(), PictureKinds.size()) << "a row of the table has no fixture here";
  // One byte short of each signature is text, and named as text.
  for (const TPictureKind& kind : PictureKinds) {
    Deliver(std::string(kind.Signature.substr(0, kind.Signature.size() - 1)));
    EXPECT_EQ(form->pageHTML->currentWidget(), form->tabSource) << kind.Extension;
    bool saved = false;
    EXPECT_EQ(QFileInfo(PressCtrlS(folder + "/short", saved).value_or(QString())).fileName().toStdString(), "reply.txt")
        << kind.Extension;
    ::unlink((folder + "/short").c_str());
  }
  ::rmdir(folder.c_str());
}

// Through a real post: the name comes from the URL the reply came from, a
// picture's with its own ending, and the dialog opens where the last save
// went.
TEST_F(FindSaveTest, TheDialogOffersTheUrlsNameInTheLastSavesFolder) {
  struct Row {
    std::string path, body, offered;
    bool inLastFolder;
    const char* why;
  };
  const Row rows[] = {
      {"/files/report.pdf?v=2", std::string("%PDF-1.4\n\0\x01", 12), "report.pdf", false,
       "the first save: the URL's name, where the program started"},
      {"/files/report.pdf", "again", "report.pdf", true, "the next opens where the first went"},
      {"/img/photo.php", AlphaPng(), "photo.png", true, "a picture named as another kind gets its ending"},
  };
  TScriptedServer server;
  form->vledtParam->AppendLine("a=1");
  const std::string folder = MakeFolder();
  for (const Row& r : rows) {
    server.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body);
    const std::size_t before = server.Requests().size();
    form->edtURL->setText(QString::fromStdString(server.Url(r.path)));
    form->btnGet->click();
    ASSERT_TRUE(server.WaitForRequests(before + 1, std::chrono::milliseconds(SaveWaitMs))) << r.why;
    bool saved = false;
    std::optional<QString> offered;
    // The reply shows once the worker has delivered it; Ctrl+S offers nothing before.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QWidget* front = form->pageHTML->currentWidget();
      return front == form->tabImage ? form->imgImage->Picture().Graphic() != nullptr
                                     : form->memoHTML->Text().find(r.body.substr(0, 4)) == 0;
    }, SaveWaitMs)) << r.why;
    offered = PressCtrlS(folder + "/" + r.offered, saved);
    ASSERT_TRUE(offered.has_value()) << r.why;
    const std::string wanted = r.inLastFolder ? folder + "/" + r.offered : r.offered;
    EXPECT_EQ(offered->toStdString(), wanted) << r.why;
    EXPECT_TRUE(saved) << r.why;
    EXPECT_EQ(ReadFile(folder + "/" + r.offered), r.body) << r.why;
  }
  for (const char* name : {"report.pdf", "photo.png"}) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
  EXPECT_TRUE(boxes.Boxes.empty());
}

// Looks for one pixel of exactly this colour in the widget as painted. Blended pixels at the edges
// of letters do not count, so a mark is found by its flat fill.
bool ShowsColour(QWidget* widget, QColor colour) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) return true;
  return false;
}

// Every match in view is marked, the current one is the selection; closing
// the bar takes the marks away.
TEST_F(FindSaveTest, MatchesInViewAreMarked) {
  const QColor mark(255, 226, 110);
  Deliver("x y x");
  form->FindInText();
  // Shows that the colour is absent before a needle is typed, so finding it later can only mean a
  // mark.
  ASSERT_FALSE(ShowsColour(form->memoHTML->viewport(), mark));
  Type(u"x"_qs);
  EXPECT_TRUE(ShowsColour(form->memoHTML->viewport(), mark));
  Type(u"y"_qs);
  EXPECT_FALSE(ShowsColour(form->memoHTML->viewport(), mark)) << "the only match is the selection";
  Type(u"x"_qs);
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_Escape);
  EXPECT_FALSE(ShowsColour(form->memoHTML->viewport(), mark));
}

// A save longer than half a second shows its progress, and the window takes
// keys meanwhile.
TEST_F(FindSaveTest, LongSaveShowsProgressAndTheWindowStaysUsable) {
  const std::string folder = MakeFolder();
  const std::string path = folder + "/slow.txt";
  constexpr int Chunks = 16;
  int calls = 0;  // the save's thread alone
  const TByteProducer slow = [&calls](char* buffer, std::size_t) -> std::size_t {
    if (calls++ >= Chunks) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::memset(buffer, 'p', 1000);
    return 1000;
  };
  bool progressShown = false, typedWhileSaving = false;
  TSaveWatch save(form->Saver());
  form->Saver().Start(QString::fromStdString(path), slow, Chunks * 1000, nullptr);
  QTimer::singleShot(TFileSaver::ProgressAfterMs + 200, form.get(), [&] {
    QTest::keyClicks(form->edtURL, "typed");
    typedWhileSaving = !save.Saved.has_value();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] {
    progressShown = progressShown || (form->Saver().Progress() && form->Saver().Progress()->isVisible());
    return save.Saved.has_value();
  }, SaveWaitMs));
  EXPECT_TRUE(*save.Saved);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(typedWhileSaving);
  EXPECT_EQ(form->edtURL->text(), "typed");
  EXPECT_EQ(ReadFile(path), std::string(Chunks * 1000, 'p'));
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

// Closing during a save finishes it: the target is whole and no temporary file stays.
TEST_F(FindSaveTest, ClosingDuringASaveFinishesIt) {
  const std::string text(std::size_t{16} << 20, 't');
  Deliver(text);
  const std::string folder = MakeFolder();
  const std::string path = folder + "/reply.txt";
  {
    TScriptedSaveDialog dialog(path);
    form->SaveTextAs();
  }
  form.reset();
  EXPECT_EQ(ReadFile(path).size(), text.size());
  EXPECT_EQ(EntriesIn(folder), 1u);
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

namespace {

// The text pane's menu shows each entry's shortcut beside it, also on a
// desktop whose habit is to hide them in context menus, and "Find…" opens
// the find bar.
TEST_F(FindSaveTest, ThePanesMenuShowsFindAndEveryShortcut) {
  struct Row {
    const char* caption;
    QKeySequence shortcut;
    const char* why;
  };
  const Row rows[] = {
      {"&Copy", QKeySequence::Copy, "the memo's own entry"},
      {"Select All", QKeySequence::SelectAll, "the memo's own entry"},
      {"&Find\u2026", QKeySequence::Find, "find, from the pane it searches"},
      {"Save reply as\u2026", QKeySequence::Save, "the window's save, from the pane too"},
  };
  Deliver("one two");
  form->memoHTML->Select(0, 3);
  const bool hidden = QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus);
  QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, true);
  QStringList drawn;  // as the menu draws an entry: its text, a tab, its shortcut
  QStringList unshown;  // entries with a shortcut the menu would not show
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const bool shown = action->isShortcutVisibleInContextMenu() && !action->shortcut().isEmpty();
      if (!action->shortcut().isEmpty() && !shown) unshown << action->text();
      drawn << action->text() + (shown ? u'\t' + action->shortcut().toString(QKeySequence::NativeText) : QString());
    }
    // As a click does: the menu goes, then the entry runs.
    menu->close();
    for (QAction* action : menu->actions())
      if (action->text() == QString::fromUtf8(TMemoFinder::FindCaption)) action->trigger();
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                          form->memoHTML->viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(form->memoHTML->viewport(), &event);
  QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, hidden);
  for (const Row& r : rows) {
    const QString wanted = QString::fromUtf8(r.caption) + u'\t' + r.shortcut.toString(QKeySequence::NativeText);
    EXPECT_TRUE(drawn.contains(wanted)) << r.why << ": " << wanted.toStdString() << " in "
                                        << drawn.join(u" | "_qs).toStdString();
  }
  EXPECT_TRUE(drawn.contains(u"&Find\u2026\tCtrl+F"_qs)) << "as the user sees it";
  EXPECT_TRUE(unshown.isEmpty()) << unshown.join(u" | "_qs).toStdString();
  EXPECT_TRUE(form->Finder().IsOpen()) << "Find\u2026 opens the bar";
  // The window's focus is in the field (offscreen, nothing gives the window back its activation after a popup).
  EXPECT_EQ(form->focusWidget(), form->FindBar()->Field());
}

// The count has one width for a text whatever it reads, so the field keeps
// its width as the count changes; at the window's first size a status too
// long for the count's share of the bar is cut short, whole in its tip.
TEST_F(FindSaveTest, TheFieldKeepsItsWidthWhateverTheCountReads) {
  struct Row {
    QString status;
    const char* why;
  };
  const Row rows[] = {
      {QString(), "nothing looked for"},
      {u"No match"_qs, "nothing found"},
      {u"1 of 2"_qs, "a short count"},
      {u"? of many\u2026"_qs, "while the count runs"},
      {u"2439117 of 2439117, wrapped to the end"_qs, "the longest a text of this size can read"},
      {u"1 of 2439117, wrapped to the start"_qs, "and the other wrap"},
  };
  Deliver(std::string(2439117, 'x'));
  form->FindInText();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->FindBar()->isVisible(); }, SaveWaitMs));
  QLineEdit* field = form->FindBar()->Field();
  QLabel* count = form->FindBar()->CountLabel();
  std::optional<int> width;
  for (const Row& r : rows) {
    form->FindBar()->SetStatus(r.status, false);
    QApplication::processEvents();  // the bar's layout runs
    if (!width) width = field->width();
    EXPECT_EQ(field->width(), *width) << r.why;
    EXPECT_EQ(form->FindBar()->Status(), r.status) << r.why;
    EXPECT_LE(count->sizeHint().width(), count->width()) << r.why << ": what the count shows fits it";
    const bool whole = count->text() == r.status;
    EXPECT_TRUE(whole || (count->text().endsWith(u'\u2026') && count->toolTip() == r.status))
        << r.why << ": " << count->text().toStdString();
  }
  EXPECT_GE(*width, form->FindBar()->width() / 3) << "the field keeps room to type in";
}

// The find of each pane is made at its first use: the first key that
// reaches it right after the window comes up, on either page, finds a bar
// to open, a move before that opens none, and the bar finds in a text that
// comes after it was opened.
TEST_F(FindSaveTest, FirstFindKeysRightAfterStartTable) {
  struct Row {
    bool headers;  // the Headers page in front, else the page shown at start
    Qt::Key firstKey;  // pressed before Ctrl+F, or Qt::Key_unknown
    Qt::KeyboardModifiers firstModifiers;
    const char* why;
  };
  const Row rows[] = {
      {false, Qt::Key_unknown, Qt::NoModifier, "Ctrl+F as the first key: the Source page's bar"},
      {false, Qt::Key_F3, Qt::NoModifier, "F3 before any find moves nowhere"},
      {true, Qt::Key_unknown, Qt::NoModifier, "Ctrl+F with the Headers page in front: its own bar"},
      {true, Qt::Key_F3, Qt::ShiftModifier, "Shift+F3 there before any find"},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    if (r.headers) form->pageHTML->setCurrentWidget(form->tabHeaders);
    TFindBar& bar = r.headers ? form->ExchangePage().FindBar() : *form->FindBar();
    TMemo& memo = r.headers ? *form->memoExchange : *form->memoHTML;
    if (r.firstKey != Qt::Key_unknown) QTest::keyClick(form->edtURL, r.firstKey, r.firstModifiers);
    EXPECT_TRUE(bar.isHidden()) << r.why;
    QTest::keyClick(form->edtURL, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Field()->hasFocus(); }, SaveWaitMs)) << r.why;
    if (r.headers)
      form->ExchangePage().Show("one two", std::nullopt);
    else
      Deliver("one two");
    QTest::keyClicks(bar.Field(), "two");
    EXPECT_EQ(bar.Status().toStdString(), "1 of 1") << r.why;
    EXPECT_EQ(memo.SelectionStart(), 4u) << r.why;
    EXPECT_EQ(memo.SelectionEnd(), 7u) << r.why;
  }
}

// Alt+M is the Match case box's mnemonic: it toggles the box and types nothing.
TEST_F(FindSaveTest, AltMTogglesMatchCase) {
  Deliver("One one");
  form->FindInText();
  Type(u"one"_qs);
  QCheckBox* box = form->FindBar()->MatchCaseBox();
  ASSERT_FALSE(box->isChecked());
  QTest::keyClick(form->FindBar()->Field(), Qt::Key_M, Qt::AltModifier);
  // A mnemonic clicks the box as a press would, after a moment.
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked(); }, SaveWaitMs));
  EXPECT_EQ(form->FindBar()->Needle(), "one") << "nothing typed";
  EXPECT_EQ(Status().toStdString(), "1 of 1");
  EXPECT_EQ(box->accessibleName(), "Match case") << "the name read out has no mnemonic mark";
}

}  // namespace
