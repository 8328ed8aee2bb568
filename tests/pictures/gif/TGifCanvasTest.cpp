// Composition: disposal methods, transparency, clipping, missing pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GifRecipe.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifCanvas.h"

namespace {

constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, T = 0;
const std::vector<std::uint32_t> CanvasPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The screen's pixels (row after row) after drawing frames 0..last.
std::vector<std::uint32_t> Compose(const TGifPicture& picture, std::size_t last) {
  TGifCanvas canvas(picture);
  for (std::size_t i = 0; i <= last; ++i) canvas.DrawFrame(i);
  std::vector<std::uint32_t> screen;
  for (int y = 0; y < picture.FHeight; ++y)
    for (int x = 0; x < picture.FWidth; ++x) screen.push_back(canvas.PixelAt(x, y));
  return screen;
}

std::string ShowPixels(const std::vector<std::uint32_t>& pixels) {
  std::string s;
  for (std::uint32_t p : pixels) s += p == R ? "R" : p == G ? "G" : p == B ? "B" : p == W ? "W" : p == T ? "." : "?";
  return s;
}

// A 2 x 2 screen: frame 0 fills it green, frame 1 (with the disposal under
// test) paints the top-left red, frame 2 paints the bottom-right blue.
TGifPicture DisposalPicture(int disposal) {
  return ReadGif(TGifRecipe()
                     .Header()
                     .Screen(2, 2, CanvasPalette)
                     .Image({0, 0, 2, 2, {1, 1, 1, 1}})
                     .Control(disposal, 10)
                     .Image({0, 0, 1, 1, {0}})
                     .Image({1, 1, 1, 1, {2}})
                     .Data());
}

TEST(GifCanvas, DisposalMethods) {
  struct TCase {
    const char* FWhy;
    int FDisposal;
    std::string FWanted;  // after frame 2
  };
  const std::vector<TCase> cases = {
      {"0, unspecified: the frame stays", 0, "RGGB"},
      {"1, keep: the frame stays", 1, "RGGB"},
      {"2, restore background: its rectangle turns transparent", 2, ".GGB"},
      {"3, restore previous: what was under it comes back", 3, "GGGB"},
      {"5, undefined: treated as keep", 5, "RGGB"},
  };
  for (const TCase& c : cases) {
    const TGifPicture picture = DisposalPicture(c.FDisposal);
    EXPECT_EQ(ShowPixels(Compose(picture, 1)), "RGGG") << c.FWhy << ": disposal acts only after the frame";
    EXPECT_EQ(ShowPixels(Compose(picture, 2)), c.FWanted) << c.FWhy;
  }
}

TEST(GifCanvas, PixelsThatAreNotDrawn) {
  struct TCase {
    const char* FWhy;
    std::vector<std::uint8_t> FBytes;
    std::string FWanted;
  };
  const std::vector<TCase> cases = {
      {"the transparent index shows what is under it",
       TGifRecipe().Header().Screen(2, 2, CanvasPalette).Image({0, 0, 2, 2, {1, 1, 1, 1}}).Control(0, 0, 3)
           .Image({0, 0, 2, 2, {0, 3, 3, 2}}).Data(), "RGGB"},
      {"transparency flag clear: index 3 is drawn as white",
       TGifRecipe().Header().Screen(2, 2, CanvasPalette).Control(0, 0).Image({0, 0, 2, 2, {0, 3, 3, 2}}).Data(), "RWWB"},
      {"indices beyond the colour table are not drawn",
       TGifRecipe().Header().Screen(2, 1, {0xFF0000, 0x00FF00}).Image({0, 0, 2, 1, {1, 3}}).Data(), "G."},
      {"no colour table at all: nothing is drawn",
       TGifRecipe().Header().Screen(2, 1).Image({0, 0, 2, 1, {1, 0}}).Data(), ".."},
      {"parts outside the screen are clipped",
       TGifRecipe().Header().Screen(2, 2, CanvasPalette).Image({1, 1, 2, 2, {0, 1, 2, 3}}).Data(), "...R"},
      {"a frame wholly outside the screen draws nothing",
       TGifRecipe().Header().Screen(2, 2, CanvasPalette).Image({5, 5, 1, 1, {0}}).Data(), "...."},
      {"pixels the LZW data never produced stay undrawn",
       TGifRecipe().Header().Screen(2, 2, CanvasPalette).ImageCodes(2, 2, 2, {{4, 3}, {0, 3}, {2, 3}, {5, 3}}).Data(), "RB.."},
      {"missing pixels of an interlaced frame: rows in pass order",
       TGifRecipe().Header().Screen(1, 4, CanvasPalette)
           .ImageCodes(1, 4, 2, {{4, 3}, {0, 3}, {2, 3}, {5, 3}}, true).Data(), "R.B."},
  };
  for (const TCase& c : cases) {
    const TGifPicture picture = ReadGif(c.FBytes);
    if (picture.FFrames.empty()) {
      ADD_FAILURE() << c.FWhy << ": no frame";
      continue;
    }
    EXPECT_EQ(ShowPixels(Compose(picture, picture.FFrames.size() - 1)), c.FWanted) << c.FWhy;
  }
}

TEST(GifCanvas, CoversOnlyTheFramesRegion) {
  const TGifPicture picture =
      ReadGif(TGifRecipe().Header().Screen(65535, 65535, CanvasPalette).Image({100, 200, 2, 1, {0, 1}}).Image({103, 200, 1, 1, {2}}).Data());
  TGifCanvas canvas(picture);
  EXPECT_EQ(canvas.Region(), (TGifRect{100, 200, 4, 1}));
  EXPECT_EQ(canvas.Pixels().size(), 4u);
  canvas.DrawFrame(0);
  canvas.DrawFrame(1);
  EXPECT_EQ(ShowPixels({canvas.PixelAt(100, 200), canvas.PixelAt(101, 200), canvas.PixelAt(102, 200), canvas.PixelAt(103, 200),
                  canvas.PixelAt(0, 0)}),
            "RG.B.");
}

// An 8 x 8 screen: frame 0 fills it (kept), frame 1 paints (2,2)-(3,3) and is
// cleared after it, frame 2 paints the one pixel (5,5).
TGifPicture ChangingPicture() {
  return ReadGif(TGifRecipe()
                     .Header()
                     .Screen(8, 8, CanvasPalette)
                     .Control(1, 10)
                     .Image({0, 0, 8, 8, std::vector<std::uint8_t>(64, 1)})
                     .Control(2, 10)
                     .Image({2, 2, 2, 2, {0, 0, 0, 0}})
                     .Control(1, 10)
                     .Image({5, 5, 1, 1, {2}})
                     .Data());
}

TEST(GifCanvas, DrawFrameTouchesOnlyWhatChanges) {
  struct TCase {
    const char* FWhy;
    TGifRect FViewport;
    std::vector<TGifRect> FChanged;  // after drawing frames 0, 1, 2 and 0 again
  };
  const std::vector<TCase> cases = {
      {"the whole screen in view", {0, 0, 8, 8},
       {{0, 0, 8, 8}, {2, 2, 2, 2}, {2, 2, 4, 4}, {0, 0, 8, 8}}},
      // Frame 2's pixel lies outside: only frame 1's clearing shows.
      {"a viewport of the top-left quarter", {0, 0, 4, 4},
       {{0, 0, 4, 4}, {2, 2, 2, 2}, {2, 2, 2, 2}, {0, 0, 4, 4}}},
      {"a viewport off the frames", {6, 0, 2, 2}, {{6, 0, 2, 2}, {}, {}, {6, 0, 2, 2}}},
  };
  const TGifPicture picture = ChangingPicture();
  for (const TCase& c : cases) {
    TGifCanvas canvas(picture, c.FViewport);
    EXPECT_EQ(canvas.Region(), c.FViewport) << c.FWhy;
    EXPECT_EQ(canvas.Pixels().size(), c.FViewport.Area()) << c.FWhy;
    std::vector<TGifRect> changed;
    for (const std::size_t frame : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{0}}) changed.push_back(canvas.DrawFrame(frame));
    EXPECT_EQ(changed, c.FChanged) << c.FWhy;
  }
}

TEST(GifCanvas, ClearingForANewPassTouchesOnlyWhatWasDrawn) {
  // A 65535 x 65535 screen with two small frames far apart: starting the
  // next pass clears their bounds, not the screen.
  const TGifPicture picture = ReadGif(TGifRecipe()
                                          .Header()
                                          .Screen(65535, 65535, CanvasPalette)
                                          .Image({10, 10, 1, 1, {0}})
                                          .Image({12, 11, 1, 1, {1}})
                                          .Data());
  TGifCanvas canvas(picture);
  canvas.DrawFrame(0);
  canvas.DrawFrame(1);
  EXPECT_EQ(canvas.DrawFrame(0), (TGifRect{10, 10, 3, 2}));
  EXPECT_EQ(ShowPixels({canvas.PixelAt(10, 10), canvas.PixelAt(12, 11)}), "R.");
}

// Growing the viewport must give what a canvas that saw the whole screen
// from the start shows, wherever the animation stands, also many passes into
// a loop that restarts after the first frame (the history is trimmed then).
//
// 4 x 4: frame 0 fills it green; frame 1 paints the left half red and is
// restored afterwards; frame 2 paints (1,1) blue, kept; frame 3 clears the
// right column after it and draws (3,0) white through a transparent rest.
// Passes: 0 1 2 3, then 1 2 3 again and again.
TGifPicture LoopAfterFirstFramePicture() {
  return ReadGif(TGifRecipe()
                     .Header()
                     .Screen(4, 4, CanvasPalette)
                     .Image({0, 0, 4, 4, std::vector<std::uint8_t>(16, 1)})
                     .Looping(0)
                     .Control(3, 10)
                     .Image({0, 0, 2, 4, std::vector<std::uint8_t>(8, 0)})
                     .Control(1, 10)
                     .Image({1, 1, 1, 1, {2}})
                     .Control(2, 10, 2)
                     .Image({3, 0, 1, 4, {3, 2, 2, 2}})
                     .Data());
}

// 2 x 2: frame 0 paints (0,0) red; frame 1 has no width, which ends the first
// pass before the loop's first frame; frame 2 paints (1,1) blue and frame 3
// (0,1) white, both kept. Passes: 0, then 2 3 again and again, so the first
// pass holds no whole loop.
TGifPicture FirstPassCutBeforeLoopPicture() {
  return ReadGif(TGifRecipe()
                     .Header()
                     .Screen(2, 2, CanvasPalette)
                     .Image({0, 0, 1, 1, {0}})
                     .Image({1, 0, 0, 1, {}})
                     .Looping(0)
                     .Image({1, 1, 1, 1, {2}})
                     .Image({0, 1, 1, 1, {3}})
                     .Data());
}

TEST(GifCanvas, CoverComposesTheNewPartAsTheFramesLeftIt) {
  const TGifPicture loopAfterFirst = LoopAfterFirstFramePicture();
  ASSERT_EQ(loopAfterFirst.FLoopFrameIndex, 1u);
  const TGifPicture cutBeforeLoop = FirstPassCutBeforeLoopPicture();
  ASSERT_EQ(cutBeforeLoop.FLoopFrameIndex, 2u);
  ASSERT_EQ(cutBeforeLoop.FFrames.size(), 4u);
  ASSERT_FALSE(cutBeforeLoop.FFrames[1].HasPixels());
  struct TCase {
    const char* FWhy;
    const TGifPicture& FPicture;
    std::vector<std::size_t> FDrawn;
    std::size_t FNext;  // the frame the animation draws after them
  };
  const std::vector<TCase> cases = {
      {"at the first frame", loopAfterFirst, {0}, 1},
      {"inside the first pass, on a frame restored afterwards", loopAfterFirst, {0, 1}, 2},
      {"at the end of the first pass", loopAfterFirst, {0, 1, 2, 3}, 1},
      {"second pass", loopAfterFirst, {0, 1, 2, 3, 1, 2}, 3},
      {"third pass, starting", loopAfterFirst, {0, 1, 2, 3, 1, 2, 3, 1}, 2},
      {"sixth pass, at its end", loopAfterFirst, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 1},
      {"a new pass from frame 0 after loops", loopAfterFirst, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 1}, 2},
      // The second pass is the first whole loop: what it drew must not be
      // dropped with the passes after it.
      {"first pass cut before the loop, second pass", cutBeforeLoop, {0, 2, 3}, 2},
      {"first pass cut before the loop, third pass starting", cutBeforeLoop, {0, 2, 3, 2}, 3},
      {"first pass cut before the loop, fifth pass", cutBeforeLoop, {0, 2, 3, 2, 3, 2, 3, 2}, 3},
  };
  for (const TCase& c : cases) {
    TGifCanvas whole(c.FPicture);
    TGifCanvas grown(c.FPicture, {0, 0, 1, 1});
    for (std::size_t frame : c.FDrawn) {
      whole.DrawFrame(frame);
      grown.DrawFrame(frame);
    }
    EXPECT_TRUE(grown.Cover(c.FPicture.Screen())) << c.FWhy;
    EXPECT_EQ(grown.Region(), whole.Region()) << c.FWhy;
    std::vector<std::uint32_t> got(grown.Pixels().begin(), grown.Pixels().end());
    std::vector<std::uint32_t> wanted(whole.Pixels().begin(), whole.Pixels().end());
    EXPECT_EQ(ShowPixels(got), ShowPixels(wanted)) << c.FWhy;
    // And it goes on like the whole one.
    whole.DrawFrame(c.FNext);
    grown.DrawFrame(c.FNext);
    got.assign(grown.Pixels().begin(), grown.Pixels().end());
    wanted.assign(whole.Pixels().begin(), whole.Pixels().end());
    EXPECT_EQ(ShowPixels(got), ShowPixels(wanted)) << c.FWhy << ", one frame on";
  }
  // The whole canvas itself shows the loop's drawing kept from pass to pass.
  TGifCanvas whole(cutBeforeLoop);
  for (const std::size_t frame : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{2}}) whole.DrawFrame(frame);
  EXPECT_EQ(ShowPixels({whole.PixelAt(0, 0), whole.PixelAt(1, 0), whole.PixelAt(0, 1), whole.PixelAt(1, 1)}), "R.WB");
  TGifCanvas canvas(loopAfterFirst, {0, 0, 4, 4});
  EXPECT_FALSE(canvas.Cover({1, 1, 2, 2})) << "a viewport inside the one covered changes nothing";
}

TEST(GifCanvas, NewPassStartsFromTransparent) {
  const TGifPicture picture = DisposalPicture(1);
  TGifCanvas canvas(picture);
  for (std::size_t i = 0; i < 3; ++i) canvas.DrawFrame(i);
  // Restart at frame 1 keeps the composition; restart at frame 0 clears it.
  canvas.DrawFrame(1);
  EXPECT_EQ(canvas.PixelAt(1, 1), B);
  canvas.DrawFrame(0);
  EXPECT_EQ(canvas.PixelAt(0, 0), G);
  EXPECT_EQ(canvas.PixelAt(1, 1), G);
}

}  // namespace
