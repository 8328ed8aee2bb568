// "Fit in pane" and "Copy image" at the pane: a picture larger than the pane
// is scaled down whole, proportions kept and smoothed, never scaled up, and
// the pane says what it shows; a copy is the whole picture as image/png,
// however little of it the pane shows.

#include "PaneTestSupport.h"
#include "PictureFixtures.h"
#include "pictures/TGIFImage.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "pictures/jpeg/JpegDecoder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using namespace pane_test;
using namespace picture_fixtures;

// Renders a shown part as one line for a failed comparison, so that the log names all three
// values. The first row below would read "natural 64x16, region 0,0 64x16, shown 16x4".
std::string FitText(const TImage::TShownPart& p) {
  auto size = [](QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
  return "natural " + size(p.Natural) + ", region " + std::to_string(p.Region.x()) + "," + std::to_string(p.Region.y()) +
         " " + size(p.Region.size()) + ", shown " + size(p.Shown);
}

// Each row is checked twice: first the geometry the pane reports, then the pixels it paints, so a
// report that disagrees with the drawing fails too.
TEST(PaneFit, ScalesDownOnlyKeepsProportionsAndSmooths) {
  struct Row {
    QSize picture, pane;
    bool fit;
    QRect region;
    QSize shown;
    const char* why;
  };
  // With fit on, the region is the whole picture and the smaller of the two ratios sets the scale,
  // capped at 1. For 64x16 in 32x100 the ratios are 1/2 and 6.25, so 1/2 gives 32x8. With fit off,
  // the region itself is cut to the pane and shown one to one.
  const Row rows[] = {
      {{64, 16}, {16, 16}, true, {0, 0, 64, 16}, {16, 4}, "wider than the pane: scaled to its width, proportions kept"},
      {{16, 64}, {16, 16}, true, {0, 0, 16, 64}, {4, 16}, "taller than the pane: scaled to its height"},
      {{64, 16}, {32, 100}, true, {0, 0, 64, 16}, {32, 8}, "larger in one direction only is still scaled"},
      {{64, 16}, {100, 100}, true, {0, 0, 64, 16}, {64, 16}, "smaller than the pane: never scaled up"},
      {{64, 16}, {64, 16}, true, {0, 0, 64, 16}, {64, 16}, "exactly the pane's size: drawn as it is"},
      {{64, 16}, {16, 16}, false, {0, 0, 16, 16}, {16, 16}, "off (the default): natural size, the top-left part"},
  };
  for (const Row& r : rows) {
    // A new page for each row, because the fit setting stays with a pane from one picture to the
    // next.
    TPage page(r.pane);
    page.Pane->SetFitInPane(r.fit);
    const auto png = Load<TPNGObject>(CheckerPng(r.picture.width(), r.picture.height()));
    page.Pane->Picture().Assign(png.get());
    // Asked before the first paint, so the geometry must be known from the assignment alone,
    // without any decoded rows.
    const TImage::TShownPart shown = page.Pane->ShownPart();
    EXPECT_EQ(shown, (TImage::TShownPart{r.picture, r.region, r.shown})) << r.why << ": " << FitText(shown);

    // The decode starts at the first paint and runs on its own thread, so a single grab could
    // catch rows that are not there yet.
    const QImage image = GrabDecoded(*page.Pane);
    // Region and shown size differ only when the picture is scaled: 64x16 against 16x4 in the
    // first row, but 16x16 against 16x16 in the unfitted one.
    const bool scaled = r.shown != r.region.size();
    const QColor inside = image.pixelColor(r.shown.width() / 2, r.shown.height() / 2);
    // At a quarter of the size a pixel averages 4x4 squares, half black and half white, which is
    // about 128. Picking a single source pixel would give 0 or 255, far outside the tolerance of
    // 24.
    if (scaled) {
      // Each shown pixel stands for a block of the checkerboard: grey.
      EXPECT_NEAR(inside.red(), 128, 24) << r.why << ": not smoothed, " << inside.name().toStdString();
    } else {
      EXPECT_TRUE(inside == Qt::black || inside == Qt::white) << r.why << ": " << inside.name().toStdString();
      EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << r.why;
    }
    // Checked only where the pane has room left over; otherwise the sampled pixel would lie
    // outside the grabbed image.
    if (r.shown.width() < r.pane.width()) {
      EXPECT_EQ(image.pixelColor(r.shown.width(), 0), Background) << r.why << ": the page shows beside it";
    }
    if (r.shown.height() < r.pane.height()) {
      EXPECT_EQ(image.pixelColor(0, r.shown.height()), Background) << r.why << ": the page shows below it";
    }
  }
}

// The setting outlives the picture it was made for, and the pane reports a
// change of what it shows once per change, not once per paint.
TEST(PaneFit, IsKeptForLaterPicturesAndReportsEachChange) {
  TPage page({16, 16});
  page.Page.show();  // a hidden widget hears of its resizes only when shown
  int reports = 0;
  page.Pane->OnShownPartChanged = [&] { ++reports; };
  page.Pane->SetFitInPane(true);
  EXPECT_EQ(reports, 0) << "nothing shown, nothing changed";
  const auto wide = Load<TPNGObject>(CheckerPng(64, 16));
  page.Pane->Picture().Assign(wide.get());
  EXPECT_EQ(reports, 1);
  GrabDecoded(*page.Pane);
  EXPECT_EQ(reports, 1) << "paints and decoded rows change nothing shown";
  const auto tall = Load<TPNGObject>(CheckerPng(16, 64));
  // Replacing a picture must count as one change, not as a clearing followed by a new picture.
  page.Pane->Picture().Assign(tall.get());
  EXPECT_TRUE(page.Pane->FitInPane()) << "kept for the next picture";
  EXPECT_EQ(page.Pane->ShownPart().Shown, QSize(4, 16));
  EXPECT_EQ(reports, 2);
  // The 16x64 picture now fits by height at 1/8, giving 2x8.
  page.Pane->resize(8, 8);
  EXPECT_EQ(page.Pane->ShownPart().Shown, QSize(2, 8));
  EXPECT_EQ(reports, 3);
  page.Pane->SetFitInPane(false);
  EXPECT_EQ(page.Pane->ShownPart().Region, QRect(0, 0, 8, 8));
  EXPECT_EQ(reports, 4);
  page.Pane->Picture().Assign(nullptr);
  EXPECT_EQ(page.Pane->ShownPart(), TImage::TShownPart{});
  EXPECT_EQ(reports, 5);
}

TEST(PaneCopy, PutsTheWholePictureOnTheClipboardAsPng) {
  struct Row {
    // A function rather than a ready object, so that the table can mix reader types and each
    // picture is loaded only when its row runs.
    std::function<std::unique_ptr<TGraphic>()> load;
    QSize natural;
    std::vector<std::pair<QPoint, QColor>> pixels;  // a few that must hold
    const char* why;
  };
  // A JPEG's pixels as the pane shows them: libjpeg's decode, and for a
  // broken scan what it gave before the failure, the rest black.
  const std::string jpeg = SmallJpeg();
  const std::string broken = BrokenScanJpeg();
  // Decodes the bytes afresh on each call and reads three bytes per pixel, so x = 15 starts at
  // byte 45 of its row. The colour is returned by value because the row pointer dies with the
  // decoded result.
  const auto jpegPixel = [](const std::string& bytes, int x, int y) {
    const TJpegDecodeResult decoded =
        DecodeJpeg(LoadJpeg({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    const std::uint8_t* rgb = decoded.FPixels.Row(std::uint32_t(y)) + 3 * x;
    return QColor(rgb[0], rgb[1], rgb[2]);
  };
  // The loaders that capture by reference read the two JPEG strings above, which must therefore
  // outlive this table. The expected JPEG colours are computed once, while the table is built.
  const Row rows[] = {
      {[] { return Load<TPNGObject>(AlphaPng()); },
       {AlphaPngWidth, AlphaPngHeight},
       {{{0, 0}, QColor(255, 0, 0, 255)}, {{1, 0}, QColor(0, 255, 0, 0)}, {{2, 0}, QColor(0, 0, 255, HalfAlpha)}},
       "a PNG keeps its alpha, not blended over anything"},
      {[&] { return Load<TJPEGImage>(jpeg); },
       {16, 16},
       {{{0, 0}, jpegPixel(jpeg, 0, 0)}, {{15, 15}, jpegPixel(jpeg, 15, 15)}},
       "a JPEG as libjpeg decodes it"},
      {[] { return Load<TGIFImage>(SingleFrameGif()); },
       {4, 2},
       {{{1, 0}, QColor(Qt::red)}, {{2, 0}, QColor(0, 0, 0, 0)}, {{0, 0}, QColor(0, 0, 0, 0)}},
       "a GIF on its whole screen, transparent where no frame draws"},
      {[&] { return Load<TJPEGImage>(broken); },
       {64, 64},
       {{{0, 0}, jpegPixel(broken, 0, 0)}, {{63, 63}, jpegPixel(broken, 63, 63)}},
       "a JPEG whose scan breaks: what the pane shows of it"},
      {[] { return Load<TPNGObject>(CheckerPng(300, 200)); },
       {300, 200},
       {{{299, 199}, QColor(Qt::black)}, {{298, 199}, QColor(Qt::white)}},
       "larger than the pane: the whole picture all the same"},
  };
  for (const Row& r : rows) {
    // Smaller than the 64x64 and 300x200 pictures, so a copy taken from the visible part would
    // fail the size check. Nothing is painted before the copy either, so it cannot count on a
    // decode that a paint has started.
    TPage page({32, 32});
    const auto graphic = r.load();
    page.Pane->Picture().Assign(graphic.get());
    // Without this, an image left by the previous row could satisfy the checks.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(page.Pane->CopyToClipboard()) << r.why;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr) << r.why;
    ASSERT_TRUE(data->hasFormat("image/png")) << r.why;
    // ARGB32 keeps colour and alpha apart. A premultiplied format would turn the fully transparent
    // green of the alpha row into plain zero and lose what the row checks.
    const QImage copy = QImage::fromData(data->data("image/png"), "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(copy.size(), r.natural) << r.why;
    for (const auto& [at, wanted] : r.pixels)
      EXPECT_EQ(copy.pixelColor(at), wanted) << r.why << " at " << at.x() << "," << at.y() << ": "
                                             << copy.pixelColor(at).name(QColor::HexArgb).toStdString();
  }
  TPage empty({32, 32});
  // A known text makes it visible if the refused copy still cleared or replaced the clipboard.
  QGuiApplication::clipboard()->setText("kept");
  EXPECT_FALSE(empty.Pane->CopyToClipboard()) << "an empty pane has nothing to copy";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept") << "and leaves the clipboard alone";
}

}  // namespace
