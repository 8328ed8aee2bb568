// How the window presents a reply: the signature table, the text pane's
// rules, the page switches, an animation stopped by the next reply, and the
// whole road through the worker and a loopback server.

#include "../platform/ErrorBoxRecorder.h"
#include "PictureFixtures.h"
#include "ScriptedServer.h"
#include "ShownWindowTest.h"
#include "Unit2.h"
#include "pictures/TGIFImage.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "platform/Delivery.h"
#include "platform/TImage.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"
#include "platform/TValueListEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace picture_fixtures;
// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// run takes the full five seconds.
constexpr int ShowWaitMs = 5000;

class PresentationTest : public ShownWindowTest {
protected:
  bool PictureShown() const { return form->imgImage->Picture().Graphic() != nullptr; }
  bool DecodeFinished() const {
    const TGraphic* shown = form->imgImage->Picture().Graphic();
    if (const auto* png = dynamic_cast<const TPNGObject*>(shown)) return png->Decoded();
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(shown)) return jpeg->Decoded();
    return false;
  }
  QWidget* Front() const { return form->pageHTML->currentWidget(); }

  TErrorBoxRecorder boxes;
};

// Fails means that Deliver throws an Exception and the window keeps what it showed before.
enum class Outcome { Text, Picture, Fails };

TEST_F(PresentationTest, SignatureTable) {
  struct Row {
    std::string reply;
    Outcome outcome;
    std::string text;  // the text pane afterwards, for Text
    const char* why;
  };
  // Thirteen bytes, the length of a GIF header with its screen descriptor. The byte at index 10
  // holds the flags: '7' is 0x37, its top bit is clear, so no global colour table has to follow
  // and the data may end here.
  const std::string noFrames = std::string("GIF") + "0123456789";  // 11th byte '7' < 0x80
  // Replies with a zero byte inside are built with an explicit length, since a plain literal would
  // end at that zero. Some literals are split so that a hex escape does not swallow the next
  // letter: "\x10" followed by "Exif" would otherwise take the E as a digit.
  const Row rows[] = {
      {"GIF", Outcome::Fails, "", "the GIF signature alone: the header is cut short"},
      {"gif89a", Outcome::Text, "gif89a", "signatures are case-sensitive"},
      {"\xFF\xD8\xFF", Outcome::Text, "\xFF\xD8\xFF", "a JPEG start too short: the missing byte counts as zero"},
      {"\x89PN", Outcome::Text, "\x89PN", "a PNG start too short"},
      {std::string("\xFF\xD8\xFF\xE1\0\x10" "Exif", 10), Outcome::Text, "\xFF\xD8\xFF\xE1", "Exif: not JFIF; text ends at zero"},
      {std::string("\xFF\xD8\xFF\xDB\0\x43", 6), Outcome::Text, "\xFF\xD8\xFF\xDB", "bare quantisation table first"},
      {std::string("\xFF\xD8\xFF\xEE\0\x0E", 6), Outcome::Text, "\xFF\xD8\xFF\xEE", "Adobe APP14 first"},
      {noFrames, Outcome::Picture, "", "GIF and ten text bytes: a picture without frames"},
      {noFrames + "xyz", Outcome::Picture, "", "a byte that starts no block ends the picture"},
      {"\x89PNGxxxx", Outcome::Fails, "", "PNG without 0D 0A 1A 0A"},
      {SingleFrameGif() + "trailing", Outcome::Picture, "", "bytes after the GIF trailer are ignored"},
      {AlphaPng() + "trailing", Outcome::Picture, "", "bytes after IEND are ignored"},
      {SmallJpeg(), Outcome::Picture, "", "a JFIF JPEG"},
  };
  for (const Row& r : rows) {
    // Repeated for each row, because a row may leave a picture behind. The Fails rows also rely on
    // it: they prove that nothing changed by finding "before" still in the pane.
    Deliver("before");  // a known screen: text shown, Source in front
    bool failed = false;
    try {
      Deliver(r.reply);
    } catch (const Exception& failure) {
      failed = true;
      EXPECT_FALSE(failure.Message().empty()) << r.why;
    }
    // Checks both directions: a row that throws without being meant to, and a row meant to throw
    // that does not.
    EXPECT_EQ(failed, r.outcome == Outcome::Fails) << r.why;
    switch (r.outcome) {
      case Outcome::Fails:
        EXPECT_EQ(form->memoHTML->Text(), "before") << r.why << ": nothing changes";
        EXPECT_EQ(Front(), form->tabSource) << r.why;
        EXPECT_FALSE(PictureShown()) << r.why;
        break;
      case Outcome::Text:
        EXPECT_EQ(form->memoHTML->Text(), r.text) << r.why;
        EXPECT_EQ(Front(), form->tabSource) << r.why;
        EXPECT_FALSE(PictureShown()) << r.why;
        break;
      case Outcome::Picture:
        EXPECT_EQ(form->memoHTML->Text(), "") << r.why;
        EXPECT_EQ(Front(), form->tabImage) << r.why;
        EXPECT_TRUE(PictureShown()) << r.why;
        break;
    }
  }
  // A picture without frames draws nothing: the pane shows its background.
  Deliver(noFrames);
  // The reference for an empty pane. The frameless picture is delivered again after a PNG and must
  // give these same pixels, so nothing of the PNG may remain. The last check, that the PNG differs
  // from the reference, keeps that comparison from passing on two blank images.
  const QImage empty = form->imgImage->grab().toImage();
  Deliver(AlphaPng());
  form->imgImage->grab();  // the first paint starts the decode of what it shows
  // The decode is not finished when the first paint returns, so a grab taken at once could miss
  // the picture. The cast to a reference throws if the graphic is of another class.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<TPNGObject&>(*form->imgImage->Picture().Graphic()).Decoded(); }, ShowWaitMs));
  const QImage png = form->imgImage->grab().toImage();
  Deliver(noFrames);
  EXPECT_EQ(form->imgImage->grab().toImage(), empty);
  EXPECT_NE(png, empty);
}

// The window holds a picture reply once: the pane's picture decodes from the
// reply buffer's own block, which the worker then clears for its next post.
TEST_F(PresentationTest, APictureReplyIsHeldInTheReplyBuffersBlock) {
  struct Row {
    std::string reply;
    const char* why;
  };
  const Row rows[] = {{AlphaPng(), "PNG"}, {SmallJpeg(), "JPEG"}};
  for (const Row& r : rows) {
    Deliver(r.reply);
    form->imgImage->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DecodeFinished(); }, ShowWaitMs)) << r.why;
    const QImage wanted = form->imgImage->grab().toImage();
    Deliver("between");

    TMemoryStream reply;
    reply.Write(r.reply.data(), r.reply.size());
    reply.SetPosition(0);
    form->HandleReply(nullptr, reply);
    const TGraphic* shown = form->imgImage->Picture().Graphic();
    const TSharedBytes held = dynamic_cast<const TPNGObject*>(shown)
                                  ? dynamic_cast<const TPNGObject&>(*shown).Source()->Bytes()
                                  : dynamic_cast<const TJPEGImage&>(*shown).Source()->Bytes();
    EXPECT_EQ(reinterpret_cast<const char*>(held.Data()), reply.Memory()) << r.why << ": not a copy";
    reply.Clear();  // as the worker does before its next post
    reply.Write("next", 4);
    form->imgImage->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DecodeFinished(); }, ShowWaitMs)) << r.why;
    EXPECT_EQ(form->imgImage->grab().toImage(), wanted) << r.why;
  }
}

TEST_F(PresentationTest, FailedPictureKeepsAPictureShown) {
  Deliver(AlphaPng());
  // Kept only to compare addresses: the failed reply must leave the very same object in place, not
  // an equal copy.
  TGraphic* shown = form->imgImage->Picture().Graphic();
  EXPECT_THROW(Deliver("\x89PNG\r\n\x1A\n"), Exception) << "signature only: cut short";
  EXPECT_EQ(form->imgImage->Picture().Graphic(), shown) << "the picture shown stays";
  EXPECT_EQ(Front(), form->tabImage);
}

TEST_F(PresentationTest, TextRules) {
  // `held` is compared with Text(), the reply's bytes with every break made CR LF; `shown` is
  // compared with ShownText(), decoded and with LF breaks. Decoding leaves the held bytes alone:
  // the byte FF stays one byte in `held`, while `shown` has U+00FF, which is two bytes in UTF-8.
  struct Row {
    std::string reply, held, shown;
    const char* why;
  };
  const Row rows[] = {
      {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd", "a\nb\nc\nd", "CR LF, lone CR and lone LF: one break each"},
      {"a\n\rb", "a\r\n\r\nb", "a\n\nb", "LF CR is two breaks"},
      {"a\r\r\nb", "a\r\n\r\nb", "a\n\nb", "CR CR LF is two breaks"},
      {std::string("ab\0cd", 5), "ab", "ab", "the text ends at its first zero byte"},
      {std::string("\0ab", 3), "", "", "a leading zero shows nothing"},
      {"a\xFF" "b", "a\xFF" "b", "a\u00FF" "b", "a byte outside UTF-8: its Windows-1252 character"},
      {"Gr\xFC\xDF" "e aus K\xF6ln", "Gr\xFC\xDF" "e aus K\xF6ln", "Gr\u00FC\u00DF" "e aus K\u00F6ln", "Latin-1 text reads"},
      {"\x80 \x81 \x9F", "\x80 \x81 \x9F", "\u20AC \uFFFD \u0178", "Windows-1252's own, and a byte it leaves undefined"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\u00E9t\u00E9", "valid UTF-8"},
      {"<meta charset=\"utf-8\">\xE9", "<meta charset=\"utf-8\">\xE9", "<meta charset=\"utf-8\">\u00E9",
       "a charset named by the reply is not applied"},
  };
  for (const Row& r : rows) {
    Deliver(r.reply);
    EXPECT_EQ(form->memoHTML->Text(), r.held) << r.why;
    EXPECT_EQ(form->memoHTML->ShownText().toStdString(), r.shown) << r.why;
  }
  TMemo& memo = *form->memoHTML;
  EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo.font(), form->font()) << "the pane keeps the window's font";

  // Read-only: typing and deleting change nothing.
  Deliver("fixed");
  memo.setFocus();
  QTest::keyClicks(&memo, "xy");
  QTest::keyClick(&memo, Qt::Key_Backspace);
  QTest::keyClick(&memo, Qt::Key_Delete);
  EXPECT_EQ(memo.Text(), "fixed");

  // A line wider than the pane wraps at its width, with no scrolling sideways.
  Deliver(std::string(2000, 'w'));
  // The text has no spaces, so the wrap has to fall inside a word. Character 150 must lie on a
  // lower row than character 0, and the loop below then checks the right edge of the first 400
  // characters, which cover more than one row.
  const QRect first = memo.CharacterRect(0);
  const QRect last = memo.CharacterRect(150);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(last.isEmpty());
  EXPECT_GT(last.top(), first.top()) << "150 letters do not fit one row of a 419-pixel pane";
  for (std::size_t at = 0; at < 400; ++at)
    EXPECT_LE(memo.CharacterRect(at).right(), memo.viewport()->width()) << at;
}

TEST_F(PresentationTest, SameTextTwiceKeepsSelectionAndScroll) {
  std::string crlf;
  for (int i = 0; i < 300; ++i) crlf += "line " + std::to_string(i) + "\r\n";
  Deliver(crlf);
  form->pageHTML->setCurrentWidget(form->tabImage);
  form->pageHTML->setCurrentWidget(form->tabSource);
  TMemo& memo = *form->memoHTML;
  memo.Select(100, 120);
  memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
  const int scrolled = memo.verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  form->pageHTML->setCurrentWidget(form->tabImage);

  Deliver(crlf);  // the same text again
  EXPECT_EQ(memo.verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(memo.SelectionStart(), 100u);
  EXPECT_EQ(memo.SelectionEnd(), 120u);
  EXPECT_EQ(Front(), form->tabSource) << "the page still comes to the front";

  Deliver(crlf + "more");
  EXPECT_EQ(memo.verticalScrollBar()->value(), 0) << "a new text: view back to the start";
  EXPECT_FALSE(memo.HasSelection());
  EXPECT_EQ(memo.CaretPosition(), 0u);
}

TEST_F(PresentationTest, PictureAndTextRepliesTakeTurns) {
  Deliver("some text");
  form->memoHTML->setFocus();
  // Without the focus inside the Source page at this point, the later check that it has left would
  // prove nothing.
  ASSERT_TRUE(form->tabSource->isAncestorOf(QApplication::focusWidget()));
  Deliver(SmallJpeg());
  EXPECT_EQ(form->memoHTML->Text(), "");
  EXPECT_EQ(Front(), form->tabImage);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(form->imgImage->Picture().Graphic()), nullptr);
  EXPECT_FALSE(form->tabSource->isAncestorOf(QApplication::focusWidget())) << "focus left the page at the back";
  Deliver("text again");
  EXPECT_FALSE(PictureShown());
  EXPECT_EQ(form->memoHTML->Text(), "text again");
  EXPECT_EQ(Front(), form->tabSource);
}

// The text reply arrives as a delivery from another thread, as the worker's
// does, while the painter of the GIF shown keeps queueing frames.
TEST_F(PresentationTest, TextReplyStopsAPlayingAnimation) {
  Deliver(AnimatedGif({{Qt::red, 3}, {Qt::green, 3}}, 0));
  form->imgImage->grab();  // the first paint starts it
  auto* gif = dynamic_cast<TGIFImage*>(form->imgImage->Picture().Graphic());
  ASSERT_NE(gif, nullptr);
  ASSERT_TRUE(gif->Animating());
  QTest::qWait(100);  // a few frames come and go
  std::atomic<bool> delivered{false};
  std::thread worker([&] {
    // The interface thread runs this call while qWaitFor below processes events; `delivered` is
    // set only once RunOnInterfaceThread has returned.
    RunOnInterfaceThread([&] { Deliver("after the animation"); });
    delivered = true;
  });
  const bool done = QTest::qWaitFor([&] { return delivered.load(); }, ShowWaitMs);
  // After a timeout the call may still be queued, and this thread cannot run it while it blocks in
  // join, so it is run here first. The join also has to come before the ASSERT, which returns from
  // the test: destroying a thread not yet joined ends the process.
  if (!done) RunQueuedCalls();
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(PictureShown());
  EXPECT_EQ(form->memoHTML->Text(), "after the animation");
  EXPECT_EQ(Front(), form->tabSource);
}

// The length counts bytes, so picture bodies with zero bytes inside arrive whole.
std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A text reply is held in the reply buffer's own block, not copied, whatever
// its line breaks, and stays as it was once the worker has cleared the buffer.
TEST_F(PresentationTest, ATextReplyKeepsTheBuffersBlockWhateverItsBreaks) {
  // Texts that differ once their breaks are read alike: a text equal to the one shown keeps the block shown.
  for (const std::string body : {"first\nsecond\n", "third\r\nfourth\r\n", "fifth\rsixth\n\r"}) {
    TMemoryStream stream;
    stream.Write(body.data(), body.size());
    stream.SetPosition(0);
    const char* block = stream.Memory();
    form->HandleReply(nullptr, stream);
    stream.Clear();  // what the worker does before its next post
    const TTextLines& lines = form->memoHTML->Lines();
    EXPECT_TRUE(lines.Shared()) << body;
    EXPECT_EQ(lines.Data(), block) << body;
    EXPECT_EQ(std::string(lines.Data(), lines.Size()), body);
    EXPECT_EQ(Front(), form->tabSource);
  }
}

// A reply of 64 MiB in 100-byte lines through the worker: shown whole, its
// end reached, all of it selected and copied, and the window then closes,
// within the test's time limit like any other.
TEST_F(PresentationTest, AVeryLargeReplyShowsAndTheWindowStillCloses) {
  std::string body;
  body.reserve(64u << 20);
  for (int line = 0; body.size() < (64u << 20); ++line) {
    std::string text = "line " + std::to_string(line) + " ";
    text.resize(98, '.');
    body += text + "\r\n";
  }
  TScriptedServer server;
  server.Reply(Ok(body));
  form->vledtParam->AppendLine("a=1");
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  form->btnGet->click();
  TMemo& memo = *form->memoHTML;
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo.Lines().Size() != 0; }, 4 * ShowWaitMs));
  EXPECT_EQ(memo.Lines().Size(), body.size()) << "the reply's bytes as they came, each CR LF one break";
  EXPECT_EQ(memo.Lines().LineCount(), body.size() / 100 + 1);
  memo.setFocus();
  QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(memo.AtEnd());
  QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
  const QString copied = memo.SelectedText();
  EXPECT_EQ(static_cast<std::size_t>(copied.size()), body.size());
  EXPECT_TRUE(copied.endsWith(QString::fromStdString(body.substr(body.size() - 100))));
  form->close();
  form.reset();
}

TEST_F(PresentationTest, PicturesThroughTheWorkerEndOnTheImagePage) {
  TScriptedServer server;
  struct Row {
    std::string body;
    std::function<bool(TGraphic*)> isKind;
    const char* why;
  };
  const Row rows[] = {
      {AlphaPng(), [](TGraphic* g) { return dynamic_cast<TPNGObject*>(g) != nullptr; }, "PNG"},
      {SmallJpeg(), [](TGraphic* g) { return dynamic_cast<TJPEGImage*>(g) != nullptr; }, "JPEG"},
      {AnimatedGif({{Qt::red, 3}, {Qt::green, 3}}, 0), [](TGraphic* g) { return dynamic_cast<TGIFImage*>(g) != nullptr; },
       "animated GIF"},
  };
  form->vledtParam->AppendLine("a=1");
  form->edtURL->setText(QString::fromStdString(server.Url("/")));
  std::size_t sent = 0;
  for (const Row& r : rows) {
    server.Reply(Ok("text first"));
    server.Reply(Ok(r.body));
    form->btnGet->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "text first"; }, ShowWaitMs)) << r.why;
    form->btnGet->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.isKind(form->imgImage->Picture().Graphic()); }, ShowWaitMs)) << r.why;
    // The decode reads the reply buffer's block while the worker lets go of
    // it and goes on to the next post.
    form->imgImage->grab();
    EXPECT_EQ(Front(), form->tabImage) << r.why;
    EXPECT_EQ(form->memoHTML->Text(), "") << r.why;
    sent += 2;
    EXPECT_EQ(server.Requests().size(), sent) << r.why;
  }
  form->imgImage->grab();  // let the GIF play while the next replies arrive

  server.Reply(Ok("GIF"));
  server.Reply(Ok("next"));
  form->btnGet->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, ShowWaitMs));
  EXPECT_EQ(boxes.Boxes[0].Text, "The GIF data ends too soon.");
  EXPECT_EQ(Front(), form->tabImage) << "a failed picture changes nothing";
  form->btnGet->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->memoHTML->Text() == "next"; }, ShowWaitMs)) << "the worker went on";
  EXPECT_FALSE(PictureShown());
  EXPECT_EQ(boxes.Boxes.size(), 1u);
}

}  // namespace
