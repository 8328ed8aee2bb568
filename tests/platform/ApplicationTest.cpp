/*
 * Checks how a program path becomes a title, how a message becomes the text of the error box, and
 * that an exception thrown while painting reaches that box. The first two run as tables; the last
 * records the box instead of showing it and runs the event loop until a record arrives.
 */
#include "ErrorBoxRecorder.h"
#include "platform/ApplicationTitle.h"
#include "platform/Exception.h"

#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, FromProgramPath) {
  struct Row {
    const char* path;
    const char* wanted;
    const char* why;
  };
  const Row rows[] = {
      {"/usr/bin/Project2", "Project2", "plain name keeps its first letter's case"},
      {"/opt/MY.APP.exe", "My", "everything from the first dot goes, rest lower case"},
      {"relative/ABC", "Abc", "later letters lower case"},
      {".hidden", "", "a leading dot leaves nothing"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ApplicationTitleFromPath(r.path), r.wanted) << r.why << " in=" << r.path;
}

TEST(ErrorBox, PeriodAddedAfterBytesAboveDot) {
  struct Row {
    const char* message;
    const char* wanted;
    const char* why;
  };
  // The last byte decides: ',' (0x2C) and '-' (0x2D) lie below '.' (0x2E) and get no period, '?'
  // (0x3F) does. The row ending in 0x82 needs an unsigned comparison, since as a signed char that
  // byte would be negative.
  const Row rows[] = {
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found.", "letter sorts after '.'"},
      {"Done.", "Done.", "no second period"},
      {"a-", "a-", "'-' sorts before '.'"},
      {"a,", "a,", "',' sorts before '.'"},
      {"what?", "what?.", "'?' sorts after '.'"},
      {"", "The operation failed without giving a reason.", "an empty message still says something"},
      {"Socket Error # 10061\r\nConnection refused", "Socket Error # 10061\r\nConnection refused.", "multi-line"},
      {"\xE3\x80\x82", "\xE3\x80\x82.", "a high byte sorts after '.'"},
  };
  for (const Row& r : rows) EXPECT_EQ(ErrorBoxText(r.message), r.wanted) << r.why;
}

// A widget whose paint raises, as a picture failing at its first paint does.
class TFailingPaint : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override { throw Exception("paint failed"); }
};

TEST(ErrorBox, ExceptionEscapingAHandlerIsShownWithTheTitle) {
  // Must exist before the widget is shown, because the first paint already throws.
  TErrorBoxRecorder recorder;
  TFailingPaint widget;
  widget.resize(20, 20);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.Boxes.empty(); }, 2000));
  // Stops the test here if nothing was recorded, so that Boxes[0] below is not read from an empty
  // vector.
  ASSERT_EQ(recorder.Boxes.size(), 1u);
  EXPECT_EQ(recorder.Boxes[0].Text, "paint failed.");
  EXPECT_EQ(recorder.Boxes[0].Caption, ApplicationTitle());
}

}  // namespace
