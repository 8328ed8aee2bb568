// Every byte 80 to FF found through the window's find bar, in every place a
// byte can be: alone, beside ASCII, after a cut UTF-8 sequence, inside a
// well-formed one, and at the pane's stretch boundaries. The character found
// must be selected and copied exactly: no byte of the character before it
// (bytes 80 to BF standing alone once took it along), none after.

#include "ShownWindowTest.h"
#include "find/TFindBar.h"
#include "find/TMemoFinder.h"
#include "platform/textview/TMemo.h"
#include "platform/textview/TRowSegments.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// What bytes 80 to 9F show as alone, from the Windows-1252 code page (its
// five undefined bytes as U+FFFD); A0 to FF are their Latin-1 characters.
constexpr char16_t SweepWindows1252[] =
    u"\u20AC\uFFFD\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\uFFFD\u017D\uFFFD"
    u"\uFFFD\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\uFFFD\u017E\u0178";

QString AloneShows(unsigned char byte) {
  return byte < 0xA0 ? QString(QChar(SweepWindows1252[byte - 0x80])) : QString(QChar(char16_t{byte}));
}

bool Continues(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// One place for the byte: the reply, and where the character holding the
// byte lies and what it shows as. Empty where the place does not suit the byte.
struct TSweepCase {
  std::string Reply;
  std::size_t Start, End;
  QString Shown;
};
using TPlace = std::function<std::optional<TSweepCase>(unsigned char byte)>;

// The byte alone between `before` and `after`.
TPlace Standalone(std::string before, std::string after) {
  return [before, after](unsigned char byte) -> std::optional<TSweepCase> {
    return TSweepCase{before + char(byte) + after, before.size(), before.size() + 1, AloneShows(byte)};
  };
}

// The byte as continuation `at` (1 to 3) of a well-formed sequence made of
// `sequence` with the byte put in; 80 to BF only.
TPlace Inside(std::string sequence, std::size_t at) {
  return [sequence, at](unsigned char byte) -> std::optional<TSweepCase> {
    if (!Continues(byte)) return std::nullopt;
    std::string made = sequence;
    made[at] = char(byte);
    return TSweepCase{"x" + made + "y", 1, 1 + made.size(), QString::fromUtf8(made)};
  };
}

// Words up to `bytes` long, to stand before a byte at a stretch boundary.
std::string Words(std::size_t bytes) {
  std::string words;
  while (words.size() < bytes) words += "lorem ipsum ";
  words.resize(bytes);
  return words;
}

class FindEveryHighByte : public ShownWindowTest {
protected:
  // Finds the case's character as a user would, from its start (so that an
  // equal character before it, a cut lead's own, is not the one found),
  // then closes the bar and copies.
  void FindAndCopy(const TSweepCase& c) {
    TMemo* memo = form->memoHTML;
    Deliver("\x01");  // another text first, so each case starts afresh
    Deliver(c.Reply);
    memo->Select(c.Start, c.Start);
    form->FindInText();
    QLineEdit* field = form->FindBar()->Field();
    field->clear();
    field->setText(c.Shown);  // pasted: the test's keyboard types ASCII only
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::clipboard()->clear();
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  }
};

TEST_F(FindEveryHighByte, TheCharacterFoundIsSelectedAndCopiedAlone) {
  struct Row {
    TPlace place;
    const char* why;
  };
  const Row rows[] = {
      {Standalone("", ""), "the byte alone"},
      {Standalone("it is 20", ""), "after ASCII, as in 20\xC2\xB0"},
      {Standalone("", "C today"), "before ASCII"},
      {Standalone("first\ncaf\xE9 au lait, ", "quoted"), "after a space and a Windows-1252 letter"},
      {Standalone("a\xE2", "b"), "right after a lead that wanted two more bytes"},
      {Standalone("a\xF0\x9F", "!"), "after a cut four-byte sequence, itself cut by ASCII"},
      {Standalone("a\xC3\xA9", "b"), "right after a whole two-byte sequence"},
      {Inside("\xD0\x80", 1), "the second of two bytes"},
      {Inside("\xE2\x80\x80", 1), "the second of three"},
      {Inside("\xE2\x80\x80", 2), "the last of three"},
      {Inside("\xF1\x80\x80\x80", 1), "the second of four"},
      {Inside("\xF0\x9F\x80\x80", 2), "the third of four"},
      {Inside("\xF0\x9F\x98\x80", 3), "the last of four"},
      {Standalone(Words(RunBytes), Words(RunBytes)), "at the first stretch boundary of a long line"},
      {Standalone(Words(3 * RunBytes), Words(RunBytes)), "at a later one"},
      {Standalone(Words(2 * RunBytes - 1) + "\xE2", Words(RunBytes)), "at a boundary, after a lead cut there"},
  };
  for (const Row& r : rows) {
    for (unsigned value = 0x80; value <= 0xFF; ++value) {
      const auto byte = static_cast<unsigned char>(value);
      const std::optional<TSweepCase> c = r.place(byte);
      if (!c) continue;
      const std::string where = std::string(r.why) + ", byte " + QString::number(value, 16).toStdString();
      FindAndCopy(*c);
      TMemo* memo = form->memoHTML;
      ASSERT_EQ(std::make_pair(memo->SelectionStart(), memo->SelectionEnd()), std::make_pair(c->Start, c->End))
          << where;
      EXPECT_EQ(memo->SelectedText(), c->Shown) << where;
      EXPECT_EQ(QApplication::clipboard()->text(), c->Shown) << where << ": the clipboard";
      EXPECT_EQ(memo->CopiedText(), c->Shown) << where << ": what the primary selection offers";
    }
  }
}

}  // namespace
