// Only the part of a PNG or JPEG that the pane shows is decoded, off the
// interface thread: a pane that grows shows what a large pane shows from the
// start, the decoders stop when asked and below the part, and releasing a
// picture whose decode runs neither hangs nor races (this binary runs under
// ThreadSanitizer).

#include "../../platform/ErrorBoxRecorder.h"
#include "PaneTestSupport.h"
#include "PictureFixtures.h"
#include "JpegFixtureEncoder.h"
#include "LibpngFixtureWriter.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/png/PngReader.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

using namespace pane_test;
using namespace picture_fixtures;
using Bytes = std::vector<std::uint8_t>;

// An RGBA or palette PNG through libpng's own writer, plain or Adam7, its
// image data in IDAT chunks of at most `idatBytes`.
std::string EncodePng(std::uint32_t width, std::uint32_t height, bool palette, bool interlaced,
                      std::size_t idatBytes = 8192) {
  using png_fixture::TLibpngColour;
  return AsText(png_fixture::EncodeWithLibpng({.Width = width,
                                               .Height = height,
                                               .Colour = palette ? TLibpngColour::Palette : TLibpngColour::Rgba,
                                               .Interlaced = interlaced,
                                               .IdatBytes = idatBytes,
                                               .Row = {}}));
}

std::string EncodeJpeg(int components, bool progressive, int width = 300, int height = 260) {
  jpeg_fixture::Recipe recipe{.Width = width, .Height = height, .Components = components, .Progressive = progressive};
  recipe.Sample = [](int x, int y, int c) { return std::uint8_t((x * 3 + y * 2 + c * 70 + (x ^ y)) & 0xFF); };
  return AsText(jpeg_fixture::Encode(recipe));
}

// Scan data broken near its end: rows far below a small pane's part.
std::string BrokenLowJpeg() { return JpegBrokenInScan(300, 260, 9, 10); }

// The offsets of a PNG's IDAT chunks (their length field).
std::vector<std::size_t> IdatChunks(const std::string& png) {
  std::vector<std::size_t> found;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(png[at + i])); };
    const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (png.compare(at + 4, 4, "IDAT") == 0) found.push_back(at);
    at += 12 + length;
  }
  return found;
}

// A PNG whose IDAT chunk `nine tenths` down the image data has a wrong CRC:
// the chunks before it, and the rows they carry, are sound.
std::string BrokenCrcLowPng() {
  std::string png = EncodePng(300, 260, false, false, 1024);
  const std::vector<std::size_t> chunks = IdatChunks(png);
  const std::size_t at = chunks.at(chunks.size() * 9 / 10);
  const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(png[at + i])); };
  const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  png[at + 8 + length] = char(png[at + 8 + length] ^ 1);
  return png;
}

std::unique_ptr<TGraphic> LoadAny(bool jpeg, const std::string& bytes) {
  if (jpeg) return Load<TJPEGImage>(bytes);
  return Load<TPNGObject>(bytes);
}

QSize DecodedPart(const TGraphic* graphic) {
  if (const auto* png = dynamic_cast<const TPNGObject*>(graphic)) return png->DecodedPart();
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic)) return jpeg->DecodedPart();
  return {};
}

void Resize(TPage& page, QSize size) {
  page.Page.resize(size);
  page.Pane->resize(size);
}

TEST(PartDecode, AGrownPaneShowsWhatALargePaneShowsFromTheStart) {
  struct Row {
    bool jpeg;
    std::string bytes;
    const char* why;
    bool broken = false;  // its decode fails once the pane reaches the damage
  };
  const Row rows[] = {
      {false, EncodePng(300, 260, false, false), "PNG, rows stop below the part"},
      {false, EncodePng(300, 260, false, true), "Adam7 PNG: every pass read, visible columns kept"},
      {false, EncodePng(300, 260, true, true), "palette PNG with alpha, Adam7"},
      {true, EncodeJpeg(3, false), "baseline colour JPEG, columns cropped"},
      {true, EncodeJpeg(3, true), "progressive JPEG"},
      {true, EncodeJpeg(1, false), "grey JPEG"},
      {true, EncodeJpeg(4, false), "ink JPEG, converted here"},
      {true, BrokenLowJpeg(), "JPEG broken low down: the error only once the pane reaches it", true},
      {false, BrokenCrcLowPng(), "PNG with a bad IDAT CRC low down: the same", true},
  };
  const QSize steps[] = {{40, 30}, {150, 140}, {300, 260}};
  for (const Row& r : rows) {
    TErrorBoxRecorder boxes;
    TPage large(steps[2]);
    large.Pane->Picture().Assign(LoadAny(r.jpeg, r.bytes).get());
    const QImage wanted = GrabDecoded(*large.Pane);
    QTest::qWait(1);  // a failure's box opens from the event loop
    QCoreApplication::processEvents();
    const std::size_t largeBoxes = boxes.Boxes.size();
    EXPECT_EQ(largeBoxes, r.broken ? 1u : 0u) << r.why;

    TPage grown(steps[0]);
    grown.Pane->Picture().Assign(LoadAny(r.jpeg, r.bytes).get());
    for (const QSize& step : steps) {
      Resize(grown, step);
      const QImage shown = GrabDecoded(*grown.Pane);
      const QSize part = DecodedPart(grown.Pane->Picture().Graphic());
      EXPECT_GE(part.width(), step.width()) << r.why;
      EXPECT_LT(part.width(), 300 + TPartDecode::ViewportStep) << r.why;
      if (step.width() <= TPartDecode::ViewportStep) {
        EXPECT_EQ(part, QSize(128, 128)) << r.why << ": only the part shown";
      }
      for (int y = 0; y < step.height(); ++y)
        for (int x = 0; x < step.width(); ++x)
          ASSERT_EQ(shown.pixel(x, y), wanted.pixel(x, y)) << r.why << " at " << x << "," << y << " in " << step.width();
    }
    QTest::qWait(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Boxes.size(), 2 * largeBoxes) << r.why << ": a failure is shown once for each picture";
  }
}

// A bad CRC on an IDAT chunk is found by the decode, as it reads the chunk:
// the box shows once, with the reader's message; the rows decoded before it
// stay as they are and the rest shows the page, as for damage inside the
// compressed data.
TEST(PartDecode, ABadIdatCrcFailsTheDecodeOnceAndKeepsTheRowsBefore) {
  TErrorBoxRecorder boxes;
  const QSize size(300, 260);
  TPage sound(size);
  sound.Pane->Picture().Assign(Load<TPNGObject>(EncodePng(300, 260, false, false, 1024)).get());
  const QImage wanted = GrabDecoded(*sound.Pane);

  TPage broken(size);
  broken.Pane->Picture().Assign(Load<TPNGObject>(BrokenCrcLowPng()).get());
  const QImage shown = GrabDecoded(*broken.Pane);
  QTest::qWait(1);  // a failure's box opens from the event loop
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_NE(boxes.Boxes[0].Text.find("CRC"), std::string::npos) << boxes.Boxes[0].Text;
  for (int x = 0; x < size.width(); ++x) {
    ASSERT_EQ(shown.pixel(x, 0), wanted.pixel(x, 0)) << "a row before the damage, at " << x;
    ASSERT_EQ(shown.pixelColor(x, size.height() - 1), Background) << "a row after it, at " << x;
  }
  EXPECT_EQ(Grab(*broken.Pane), shown);
  QTest::qWait(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.Boxes.size(), 1u) << "shown once for the picture";
}

// A sink over a buffer of its own that asks to stop once `stopAfter` rows
// are finished.
class TCountingSink : public TRowSink {
public:
  TCountingSink(std::uint32_t width, std::uint32_t height, std::uint32_t stopAfter)
      : FWidth(width), FHeight(height), FStopAfter(stopAfter), FRows(std::size_t{width} * height) {}
  std::uint32_t Width() const override { return FWidth; }
  std::uint32_t Height() const override { return FHeight; }
  std::uint32_t* Row(std::uint32_t y) override { return FRows.data() + std::size_t{y} * FWidth; }
  void RowsFinished(std::uint32_t count) override {
    EXPECT_GE(count, Finished) << "the count only grows";
    Finished = count;
  }
  bool StopRequested() const override { return Finished >= FStopAfter; }
  std::uint32_t Finished = 0;

private:
  std::uint32_t FWidth, FHeight, FStopAfter;
  std::vector<std::uint32_t> FRows;
};

TEST(PartDecode, DecodersStopBelowThePartAndWhenAsked) {
  struct Row {
    bool jpeg;
    std::string bytes;
    std::uint32_t stopAfter;
    std::uint32_t mostRows;  // finished rows at most
    const char* why;
  };
  const std::string baseline = EncodeJpeg(3, false, 300, 600);
  const std::string progressive = EncodeJpeg(3, true, 300, 600);
  const std::string png = EncodePng(300, 600, false, false);
  const std::string adam7 = EncodePng(300, 600, false, true);
  const Row rows[] = {
      {true, baseline, 1000, 64, "baseline JPEG: no row below the part"},
      {true, progressive, 0, 0, "progressive JPEG: stops while it takes in the scans"},
      {true, baseline, 20, 20 + 16, "baseline JPEG: stops between reads"},
      {false, png, 1000, 64, "PNG: no row below the part"},
      {false, png, 20, 20, "PNG: stops between rows"},
      {false, adam7, 1000, 64, "Adam7 PNG: the part's rows"},
  };
  for (const Row& r : rows) {
    TCountingSink sink(100, 64, r.stopAfter);
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.bytes.size());
    if (r.jpeg)
      EXPECT_NO_THROW(DecodeJpegPart(LoadJpeg(file), sink)) << r.why;
    else
      EXPECT_NO_THROW(DecodePngPart(LoadPng(file), sink)) << r.why;
    EXPECT_LE(sink.Finished, r.mostRows) << r.why;
    if (r.stopAfter >= 64) {
      EXPECT_EQ(sink.Finished, 64u) << r.why;
    }
  }
}

// Releasing a picture whose decode runs: a new reply replaces it, or the
// pane goes with its window, while the decode thread is inside libjpeg.
TEST(PartDecode, ReleasingAPictureStopsItsDecode) {
  const std::string big = EncodeJpeg(3, true, 2400, 2400);
  for (const bool replace : {true, false}) {
    auto page = std::make_unique<TPage>(QSize(600, 600));
    page->Pane->Picture().Assign(Load<TJPEGImage>(big).get());
    Grab(*page->Pane);  // the decode starts
    auto* jpeg = dynamic_cast<TJPEGImage*>(page->Pane->Picture().Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_FALSE(jpeg->Decoded());
    if (replace) {
      page->Pane->Picture().Assign(Load<TPNGObject>(AlphaPng()).get());
      const QImage shown = GrabDecoded(*page->Pane);
      EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red)) << "the new picture shows";
    } else {
      page.reset();
    }
    RunQueuedCalls();  // a call the old decode had queued must be gone
    QCoreApplication::processEvents();
  }
}

}  // namespace
