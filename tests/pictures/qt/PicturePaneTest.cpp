// The pane draws each kind of picture at natural size at its top-left, cut at
// its edges, with the page's background where the picture does not cover it
// or is transparent; a JPEG decodes at its first paint, in the pane's copy.

#include "../../platform/ErrorBoxRecorder.h"
#include "PaneTestSupport.h"
#include "PictureFixtures.h"
#include "pictures/TGIFImage.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "pictures/jpeg/JpegDecoder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace pane_test;
using namespace picture_fixtures;

// A colour over the background at this alpha, as source-over blending gives it.
QColor Blend(QColor over, int alpha) {
  auto mix = [&](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
  return QColor(mix(over.red(), Background.red()), mix(over.green(), Background.green()),
                mix(over.blue(), Background.blue()));
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
         std::abs(a.blue() - b.blue()) <= 1;
}

std::string Name(QColor c) { return c.name().toStdString(); }

// The picture's own pixel at (x, y), or none where the background must show.
using TExpected = std::function<std::optional<QColor>(int x, int y)>;

std::optional<QColor> AlphaPngPixel(int x, int y) {
  if (x >= AlphaPngWidth || y >= AlphaPngHeight) return std::nullopt;
  if (y > 0) return QColor(Qt::black);
  const QColor row0[] = {QColor(Qt::red), Background, Blend(QColor(Qt::blue), HalfAlpha), QColor(Qt::white)};
  return row0[x];
}

std::optional<QColor> SingleFrameGifPixel(int x, int y) {
  if (y >= 2) return std::nullopt;
  if (x == 1) return y == 0 ? QColor(Qt::red) : QColor(Qt::green);
  if (x == 2) return y == 0 ? Background : QColor(Qt::red);  // index 2 is the transparent colour
  return std::nullopt;  // the frame does not cover the screen's columns 0 and 3
}

TExpected DecodedJpegPixels(const std::string& bytes) {
  auto decoded = std::make_shared<TJpegDecodeResult>(
      DecodeJpeg(LoadJpeg({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})));
  return [decoded](int x, int y) -> std::optional<QColor> {
    const TJpegPixels& p = decoded->FPixels;
    if (x >= int(p.Width()) || y >= int(p.Height())) return std::nullopt;
    const std::uint8_t* rgb = p.Row(std::uint32_t(y)) + 3 * x;
    return QColor(rgb[0], rgb[1], rgb[2]);
  };
}

std::unique_ptr<TGraphic> LoadAny(const std::string& kind, const std::string& bytes) {
  if (kind == "PNG") return Load<TPNGObject>(bytes);
  if (kind == "JPEG") return Load<TJPEGImage>(bytes);
  return Load<TGIFImage>(bytes);
}

TEST(PicturePane, DrawsEachKindAtNaturalSizeAtTheTopLeft) {
  struct Row {
    std::string kind, bytes;
    QSize pane, natural;
    TExpected expected;
    const char* why;
  };
  const std::string jpeg = SmallJpeg();
  const Row rows[] = {
      {"PNG", AlphaPng(), {8, 6}, {4, 3}, AlphaPngPixel, "alpha blended, background around"},
      {"PNG", AlphaPng(), {3, 2}, {4, 3}, AlphaPngPixel, "larger than the pane: cut, not scaled"},
      {"GIF", SingleFrameGif(), {6, 4}, {4, 2}, SingleFrameGifPixel, "frame placed in the screen, transparent colour"},
      {"JPEG", jpeg, {20, 18}, {16, 16}, DecodedJpegPixels(jpeg), "opaque, decoded pixels one to one"},
      {"JPEG", jpeg, {5, 7}, {16, 16}, DecodedJpegPixels(jpeg), "cut at both edges"},
  };
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TPage page(r.pane);
    const std::unique_ptr<TGraphic> loaded = LoadAny(r.kind, r.bytes);
    EXPECT_EQ(QSize(loaded->Width(), loaded->Height()), r.natural) << r.why;
    page.Pane->Picture().Assign(loaded.get());
    const QImage shown = GrabDecoded(*page.Pane);
    ASSERT_EQ(shown.size(), r.pane) << r.why;
    for (int y = 0; y < r.pane.height(); ++y)
      for (int x = 0; x < r.pane.width(); ++x) {
        const QColor wanted = r.expected(x, y).value_or(Background);
        const QColor got = shown.pixelColor(x, y);
        EXPECT_TRUE(Near(got, wanted)) << r.why << " at " << x << "," << y << " wanted " << Name(wanted) << " got "
                                       << Name(got);
      }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Boxes.empty()) << r.why;
  }
}

TEST(PicturePane, AssigningNothingEmptiesThePane) {
  TPage page({6, 4});
  page.Pane->Picture().Assign(Load<TPNGObject>(AlphaPng()).get());
  ASSERT_NE(GrabDecoded(*page.Pane).pixelColor(0, 0), Background);
  page.Pane->Picture().Assign(nullptr);
  EXPECT_EQ(page.Pane->Picture().Graphic(), nullptr);
  EXPECT_EQ(Grab(*page.Pane).pixelColor(0, 0), Background);
}

// A large reply is not copied while the window waits: the picture keeps the
// reply buffer's own block, and still draws once the buffer has moved on to
// the next reply.
TEST(PicturePane, APngOrJpegKeepsTheReplysOwnBytes) {
  struct Row {
    const char* kind;
    std::string bytes;
  };
  const Row rows[] = {{"PNG", AlphaPng()}, {"JPEG", SmallJpeg()}};
  for (const Row& r : rows) {
    TPage wanted({16, 16});
    wanted.Pane->Picture().Assign(LoadAny(r.kind, r.bytes).get());

    TMemoryStream reply;
    reply.Write(r.bytes.data(), r.bytes.size());
    reply.SetPosition(0);
    const bool png = r.kind == std::string("PNG");
    std::unique_ptr<TGraphic> loaded;
    if (png)
      loaded = std::make_unique<TPNGObject>();
    else
      loaded = std::make_unique<TJPEGImage>();
    loaded->LoadFromStream(reply);
    EXPECT_EQ(reply.Position(), reply.Size()) << r.kind;
    const TSharedBytes kept = png ? dynamic_cast<TPNGObject&>(*loaded).Source()->Bytes()
                                  : dynamic_cast<TJPEGImage&>(*loaded).Source()->Bytes();
    EXPECT_EQ(reinterpret_cast<const char*>(kept.Data()), reply.Memory()) << r.kind << ": the reply's block, not a copy";
    EXPECT_EQ(kept.Size(), r.bytes.size()) << r.kind;
    TPage page({16, 16});
    page.Pane->Picture().Assign(loaded.get());
    loaded.reset();
    reply.Clear();
    reply.Write("the next reply", 14);
    EXPECT_EQ(GrabDecoded(*page.Pane), GrabDecoded(*wanted.Pane)) << r.kind;
  }
}

TEST(PicturePane, JpegDecodesOnceAtTheFirstPaintInThePanesCopy) {
  TErrorBoxRecorder boxes;
  TPage page({16, 16});
  const auto loaded = Load<TJPEGImage>(SmallJpeg());
  page.Pane->Picture().Assign(loaded.get());
  auto* copy = dynamic_cast<TJPEGImage*>(page.Pane->Picture().Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Source()->Bytes().Block(), loaded->Source()->Bytes().Block()) << "compressed bytes shared";
  EXPECT_EQ(loaded->Source()->Bytes().Holders(), 2);
  EXPECT_FALSE(copy->Decoded()) << "nothing decoded before the first paint";
  const QImage first = GrabDecoded(*page.Pane);
  EXPECT_TRUE(copy->Decoded());
  EXPECT_FALSE(loaded->Decoded()) << "the loaded object is never decoded";
  EXPECT_EQ(Grab(*page.Pane), first);

  // A copy of a decoded picture takes the rows with it and decodes no more.
  const std::unique_ptr<TGraphic> again = copy->Clone();
  EXPECT_TRUE(dynamic_cast<TJPEGImage&>(*again).Decoded());
  page.Pane->Picture().Assign(again.get());
  EXPECT_EQ(Grab(*page.Pane), first);
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST(PicturePane, BrokenJpegShowsItsErrorOnceAndKeepsWhatWasDecoded) {
  TErrorBoxRecorder boxes;
  TPage page({64, 64});
  const std::string broken = BrokenScanJpeg();
  page.Pane->Picture().Assign(Load<TJPEGImage>(broken).get());  // the header reads
  const TExpected decoded = DecodedJpegPixels(broken);
  // The decode runs on its own thread; its failure is raised from the first
  // paint after it has ended, and from no later one.
  QImage shown = GrabDecoded(*page.Pane);
  for (int paint = 0; paint < 3; ++paint) {
    shown = Grab(*page.Pane);
    QTest::qWait(1);  // the box opens after the paint, from the event loop
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes.empty(); }, 2000));
  QCoreApplication::processEvents();
  shown = Grab(*page.Pane);
  ASSERT_EQ(boxes.Boxes.size(), 1u) << "once for the picture, not at every paint";
  const std::string& text = boxes.Boxes[0].Text;
  EXPECT_EQ(text.rfind("JPEG エラー #", 0), 0u) << text;
  EXPECT_EQ(text.back(), '.') << text;
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 5) {
      const QColor wanted = decoded(x, y).value_or(Background);
      EXPECT_TRUE(Near(shown.pixelColor(x, y), wanted)) << "the decoded rows stay, at " << x << "," << y;
    }
}

}  // namespace
