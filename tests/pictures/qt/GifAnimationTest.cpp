// GIF animation in the pane, on a clock the test moves by hand: the first
// frame at the first paint, each frame when the clock says, loops, the page
// at the back, and the release (clear, replace, destroy) while the painter's
// frame waits for the interface thread, which must neither deadlock nor
// paint from a released picture.

#include "GatedGifClock.h"
#include "PaneTestSupport.h"
#include "PictureFixtures.h"
#include "pictures/TGIFImage.h"

#include <QTabWidget>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace pane_test;
using namespace picture_fixtures;

const QColor Red(Qt::red), Green(Qt::green), Blue(Qt::blue);

struct TAnimatedPane {
  std::shared_ptr<TGatedGifClock> Clock = std::make_shared<TGatedGifClock>();
  TPage Shown{QSize(4, 4)};

  explicit TAnimatedPane(const std::string& gif) {
    auto reader = Load(gif, std::make_unique<TGIFImage>([clock = Clock] { return clock; }));
    Shown.Pane->Picture().Assign(reader.get());
  }
  TGIFImage& Picture() { return dynamic_cast<TGIFImage&>(*Shown.Pane->Picture().Graphic()); }
  QColor Color() { return Grab(*Shown.Pane).pixelColor(0, 0); }
  // Runs deliveries until the painter waits for the n-th time; how long it waits.
  std::chrono::milliseconds NthWait(int n) {
    EXPECT_TRUE(DeliverUntil([&] { return Clock->Waits() >= n && Clock->Remaining(); })) << "wait " << n;
    return Clock->Remaining().value_or(-1ms);
  }
};

TEST(GifAnimation, FramesAdvanceOnTheClockAndLoopWithoutEnd) {
  // Delays 5, 1 and 0 hundredths: 60 ms, 3 x 12 = 36 ms, 10 x 12 = 120 ms.
  TAnimatedPane pane(AnimatedGif({{Red, 5}, {Green, 1}, {Blue, 0}}, 0));
  EXPECT_FALSE(pane.Picture().Animating()) << "starts at the first paint, not before";
  EXPECT_EQ(pane.Color(), Red) << "the first frame at once";
  EXPECT_TRUE(pane.Picture().Animating());

  struct Step {
    std::chrono::milliseconds wait;
    QColor next;
  };
  const Step steps[] = {{60ms, Green}, {36ms, Blue}, {120ms, Red}, {60ms, Green}};
  int waits = 0;
  for (const Step& s : steps) {
    ASSERT_EQ(pane.NthWait(++waits), s.wait) << "before " << s.next.name().toStdString();
    pane.Clock->Advance(s.wait - 1ms);
    EXPECT_EQ(pane.NthWait(waits), 1ms) << "not due yet";
    EXPECT_NE(pane.Color(), s.next) << "drawn before its time";
    pane.Clock->Advance(1ms);
    ASSERT_TRUE(DeliverUntil([&] { return pane.Clock->Waits() > waits; }));
    EXPECT_EQ(pane.Color(), s.next);
  }
  EXPECT_FALSE(pane.Picture().AnimationOver()) << "a loop count of 0 plays without end";
}

TEST(GifAnimation, LoopCountGivesThePassesInAll) {
  struct Row {
    int loopCount;
    std::vector<QColor> frames;  // every frame drawn, in order
    const char* why;
  };
  const Row rows[] = {
      {-1, {Red, Green}, "no looping extension: once, stays on the last frame"},
      {1, {Red, Green}, "a count of 1: one pass"},
      {3, {Red, Green, Red, Green, Red, Green}, "a count of 3: three passes in all"},
  };
  for (const Row& r : rows) {
    TAnimatedPane pane(AnimatedGif({{Red, 4}, {Green, 4}}, r.loopCount));
    std::vector<QColor> seen = {pane.Color()};
    for (int n = 1; !pane.Picture().AnimationOver(); ++n) {
      ASSERT_LT(n, 10) << r.why;
      ASSERT_TRUE(DeliverUntil([&] { return pane.Clock->Remaining() || pane.Picture().AnimationOver(); })) << r.why;
      if (pane.Picture().AnimationOver()) break;
      pane.Clock->Advance(48ms);
      ASSERT_TRUE(DeliverUntil([&] { return pane.Clock->Waits() > n || pane.Picture().AnimationOver(); })) << r.why;
      seen.push_back(pane.Color());
    }
    std::vector<std::string> wanted, got;
    for (QColor c : r.frames) wanted.push_back(c.name().toStdString());
    for (QColor c : seen) got.push_back(c.name().toStdString());
    EXPECT_EQ(got, wanted) << r.why;
  }
}

// A huge logical screen costs what the pane shows: the composition covers the
// pane (rounded up to steps of 128 pixels), and growing the pane composes the
// newly shown part as the current frame has it.
TEST(GifAnimation, ComposesOnlyWhatThePaneShows) {
  TAnimatedPane pane(AnimatedGif({{Red, 5}, {Green, 5}}, 0, 1200));
  EXPECT_EQ(pane.Color(), Red);
  EXPECT_EQ(pane.Picture().ComposedRegion(), (TGifRect{0, 0, 128, 128})) << "a 4 x 4 pane of a 1200 x 1200 screen";
  ASSERT_EQ(pane.NthWait(1), 60ms);
  pane.Clock->Advance(60ms);
  ASSERT_TRUE(DeliverUntil([&] { return pane.Clock->Waits() > 1; }));
  EXPECT_EQ(pane.Color(), Green);

  pane.Shown.Page.resize(700, 700);
  pane.Shown.Pane->resize(700, 700);
  const QImage shown = Grab(*pane.Shown.Pane);
  EXPECT_EQ(pane.Picture().ComposedRegion(), (TGifRect{0, 0, 768, 768}));
  EXPECT_EQ(shown.pixelColor(650, 650), Green) << "the newly shown part holds the current frame";
  EXPECT_EQ(shown.pixelColor(0, 0), Green);
}

TEST(GifAnimation, RunsWhileItsPageIsAtTheBack) {
  auto clock = std::make_shared<TGatedGifClock>();
  QTabWidget pages;
  auto* front = new QWidget;
  auto* pane = new TImage;
  pages.addTab(front, "front");
  pages.addTab(pane, "pane");
  pages.resize(60, 60);
  pages.setCurrentWidget(pane);
  pages.show();
  pane->Picture().Assign(
      Load(AnimatedGif({{Red, 5}, {Green, 5}, {Blue, 5}}, 0), std::make_unique<TGIFImage>([clock] { return clock; }))
          .get());
  EXPECT_EQ(Grab(*pane).pixelColor(0, 0), Red);
  pages.setCurrentWidget(front);
  ASSERT_FALSE(pane->isVisible());
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(DeliverUntil([&] { return clock->Waits() >= n && clock->Remaining(); }));
    clock->Advance(60ms);
  }
  // The painter waits for each frame to be drawn, so a third wait means the
  // frames were drawn while the page was at the back.
  ASSERT_TRUE(DeliverUntil([&] { return clock->Waits() >= 3; }));
  EXPECT_EQ(Grab(*pane).pixelColor(0, 0), Blue);
}

TEST(GifAnimation, ReleaseWhileAFrameWaitsForTheInterfaceThreadIsPrompt) {
  enum class Release { Clear, Replace, Destroy };
  struct Row {
    Release release;
    const char* why;
  };
  const Row rows[] = {
      {Release::Clear, "a text reply clears the pane"},
      {Release::Replace, "the next picture replaces it"},
      {Release::Destroy, "the window goes"},
  };
  for (const Row& r : rows) {
    auto pane = std::make_unique<TAnimatedPane>(AnimatedGif({{Red, 5}, {Green, 5}}, 0));
    EXPECT_EQ(pane->Color(), Red);
    ASSERT_EQ(pane->NthWait(1), 60ms) << r.why;
    pane->Clock->Advance(60ms);
    ASSERT_TRUE(pane->Clock->WaitUntilAwake()) << r.why;
    // No deliveries run from here: the painter's next frame is queued for
    // this thread (or about to be) when the release begins.
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    switch (r.release) {
      case Release::Clear:
        pane->Shown.Pane->Picture().Assign(nullptr);
        break;
      case Release::Replace:
        pane->Shown.Pane->Picture().Assign(Load<TGIFImage>(SingleFrameGif()).get());
        break;
      case Release::Destroy:
        pane.reset();
        break;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << r.why;
    // Whatever was queued has been given up or ran as a no-op.
    RunQueuedCalls();
    QCoreApplication::processEvents();
    if (r.release == Release::Clear) {
      EXPECT_EQ(pane->Shown.Pane->Picture().Graphic(), nullptr) << r.why;
      EXPECT_EQ(pane->Color(), Background) << r.why;
    }
    if (r.release == Release::Replace) {
      EXPECT_EQ(Grab(*pane->Shown.Pane).pixelColor(1, 0), Red) << r.why;
    }
  }
}

}  // namespace
