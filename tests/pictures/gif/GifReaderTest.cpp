// The reader's acceptance rules and failures, on files built from recipes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GifRecipe.h"
#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifReader.h"

namespace {

const std::vector<std::uint32_t> Palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// From a literal, embedded zero bytes included.
template <std::size_t N>
std::vector<std::uint8_t> Bytes(const char (&text)[N]) {
  return {text, text + N - 1};
}

TGifRecipe OnePixelScreen() { return std::move(TGifRecipe().Header().Screen(1, 1, Palette)); }

// What a load ended in, as one comparable word.
std::string Outcome(const std::vector<std::uint8_t>& bytes) {
  try {
    const TGifPicture picture = ReadGif(bytes);
    return "frames=" + std::to_string(picture.FFrames.size());
  } catch (const EGifCutShort&) {
    return "cut short";
  } catch (const EGifMalformed&) {
    return "malformed";
  } catch (const EGifLzwUndecodable&) {
    return "undecodable";
  } catch (const EGifTooLarge&) {
    return "too large";
  }
}

struct TAcceptanceCase {
  const char* FWhy;
  std::vector<std::uint8_t> FBytes;
  std::string FWanted;
};

TEST(GifReader, AcceptanceRules) {
  const TRecipeImage dot{0, 0, 1, 1, {3}};
  const std::vector<TAcceptanceCase> cases = {
      {"the three signature bytes alone: header cut short", Bytes("GIF"), "cut short"},
      {"header and part of the screen descriptor", Bytes("GIF89a\x01"), "cut short"},
      {"not GIF at all", Bytes("PNG89a\x01\x00\x01\x00\x00\x00\x00"), "malformed"},
      {"GIF and ten bytes of text, nothing after: a picture without frames", Bytes("GIF89a hello!"), "frames=0"},
      {"text after that which starts no block ends the reading", Bytes("GIF89a hello world"), "frames=0"},
      {"signature case is ignored", TGifRecipe().Header("gif89a").Screen(1, 1, Palette).Image(dot).Trailer().Data(),
       "frames=1"},
      {"version is not looked at", TGifRecipe().Header("GIFxyz").Screen(1, 1, Palette).Image(dot).Trailer().Data(),
       "frames=1"},
      {"global colour table cut short", Bytes("GIF89a\x01\x00\x01\x00\xF1\x00\x00\x01\x02"),
       "cut short"},
      {"zero bytes between blocks are skipped", OnePixelScreen().Bytes({0, 0, 0}).Image(dot).Bytes({0}).Image(dot).Trailer().Data(),
       "frames=2"},
      {"end of data after a frame ends the picture", OnePixelScreen().Image(dot).Data(), "frames=1"},
      {"unknown byte after a frame ends the picture, the rest unread", OnePixelScreen().Image(dot).Bytes({'x', 0x2C}).Data(),
       "frames=1"},
      {"bytes after the trailer are ignored", OnePixelScreen().Image(dot).Trailer().Image(dot).Data(), "frames=1"},
      {"nothing after the screen: no frames", OnePixelScreen().Data(), "frames=0"},
      {"extension cut short inside its sub-block", OnePixelScreen().Bytes({0x21, 0xFE, 5, 'a'}).Data(), "cut short"},
      {"extension without its terminator", OnePixelScreen().Bytes({0x21, 0xFE, 1, 'a'}).Data(), "cut short"},
      {"extension label missing", OnePixelScreen().Bytes({0x21}).Data(), "cut short"},
      {"image descriptor cut short", OnePixelScreen().Bytes({0x2C, 0, 0, 0}).Data(), "cut short"},
      {"comments and unknown extensions are passed over", OnePixelScreen().Comment("hi").Bytes({0x21, 0x2A, 1, 9, 0}).Image(dot).Data(),
       "frames=1"},
      {"a minimum code size of 12 would need 13-bit codes",
       OnePixelScreen().ImageCodes(1, 1, 12, {{4096, 13}, {1, 13}}).Data(), "undecodable"},
  };
  for (const TAcceptanceCase& c : cases)
    EXPECT_EQ(Outcome(c.FBytes), c.FWanted) << c.FWhy;
}

TEST(GifReader, ReadsFrameFieldsAndExtensions) {
  const std::vector<std::uint8_t> bytes = TGifRecipe()
                                              .Header()
                                              .Screen(300, 200, Palette, 2)
                                              .Control(3, 7, 1)
                                              .Image({10, 20, 2, 1, {0, 1}})
                                              .Looping(5)
                                              .Image({1, 2, 1, 1, {2}, false, {0x123456, 0x654321}})
                                              .Trailer()
                                              .Data();
  const TGifPicture picture = ReadGif(bytes);
  EXPECT_EQ(picture.FWidth, 300);
  EXPECT_EQ(picture.FHeight, 200);
  EXPECT_EQ(picture.FBackgroundIndex, 2);
  ASSERT_EQ(picture.FFrames.size(), 2u);
  const TGifFrame& first = picture.FFrames[0];
  EXPECT_EQ(first.FRect, (TGifRect{10, 20, 2, 1}));
  EXPECT_TRUE(first.FHasGraphicControl);
  EXPECT_EQ(first.Disposal(), TGifDisposal::RestorePrevious);
  EXPECT_TRUE(first.FHasTransparency);
  EXPECT_EQ(first.FTransparentIndex, 1);
  EXPECT_EQ(first.FDelay, 7);
  EXPECT_EQ(first.FColorTable, picture.FGlobalColorTable);
  EXPECT_EQ(first.FIndices, (std::vector<std::uint8_t>{0, 1}));
  // A control extension belongs to the one frame after it.
  const TGifFrame& second = picture.FFrames[1];
  EXPECT_FALSE(second.FHasGraphicControl);
  EXPECT_FALSE(second.FHasTransparency);
  ASSERT_TRUE(second.FColorTable);
  EXPECT_EQ((*second.FColorTable)[1], 0xFF654321u);
  // The looping extension is tied to the frame that follows it.
  EXPECT_TRUE(picture.FHasLoopExtension);
  EXPECT_EQ(picture.FLoopCount, 5);
  EXPECT_EQ(picture.FLoopFrameIndex, 1u);
}

TEST(GifReader, LoopingExtensionKinds) {
  struct TCase {
    const char* FWhy;
    std::vector<std::uint8_t> FBytes;
    bool FHasLoop;
    int FCount;
  };
  const TRecipeImage dot{0, 0, 1, 1, {3}};
  const std::vector<TCase> cases = {
      {"no extension", OnePixelScreen().Image(dot).Data(), false, 0},
      {"Netscape, endless", OnePixelScreen().Looping(0).Image(dot).Data(), true, 0},
      {"ANIMEXTS is the same extension", OnePixelScreen().Looping(3, "ANIMEXTS1.0").Image(dot).Data(), true, 3},
      {"another application's extension is not a loop", OnePixelScreen().Looping(3, "NETSCAPE2.1").Image(dot).Data(), false, 0},
      {"only the first looping extension counts", OnePixelScreen().Looping(2).Looping(9).Image(dot).Data(), true, 2},
  };
  for (const TCase& c : cases) {
    const TGifPicture picture = ReadGif(c.FBytes);
    EXPECT_EQ(picture.FHasLoopExtension, c.FHasLoop) << c.FWhy;
    EXPECT_EQ(picture.FLoopCount, c.FCount) << c.FWhy;
  }
}

TEST(GifReader, DeinterlacesRows) {
  // 1 x 11 rows cover all four passes, the last ones partly.
  std::vector<std::uint8_t> rows;
  for (int i = 0; i < 11; ++i) rows.push_back(std::uint8_t(i));
  const TGifPicture picture = ReadGif(TGifRecipe()
                                          .Header()
                                          .Screen(1, 11, std::vector<std::uint32_t>(16, 0))
                                          .Image({0, 0, 1, 11, rows, true})
                                          .Data());
  ASSERT_EQ(picture.FFrames.size(), 1u);
  EXPECT_EQ(picture.FFrames[0].FIndices, rows);
}

TEST(GifReader, HugeScreenWithSmallFramesStaysSmall) {
  const TGifPicture picture =
      ReadGif(TGifRecipe().Header().Screen(65535, 65535, Palette).Image({60000, 60000, 2, 2, {0, 1, 2, 3}}).Data());
  EXPECT_EQ(picture.FWidth, 65535);
  EXPECT_EQ(picture.ComposedRegion(), (TGifRect{60000, 60000, 2, 2}));
  EXPECT_EQ(picture.FFrames[0].FIndices.size(), 4u);
}

TEST(GifReader, RefusesPicturesBeyondTheDecodedLimit) {
  // A single 65535 x 65535 frame (4 GiB of indices) from a few bytes: refused
  // before anything is allocated.
  const std::vector<std::uint8_t> huge = OnePixelScreen().ImageCodes(65535, 65535, 2, {{4, 3}, {5, 3}}).Data();
  EXPECT_EQ(Outcome(huge), "too large");
  try {
    ReadGif(huge);
  } catch (const EGifTooLarge& e) {
    EXPECT_EQ(e.Message(), "The GIF picture is too large to decode");
  }
  // Several frames that only together pass the limit.
  TGifRecipe many = OnePixelScreen();
  for (int i = 0; i < 5; ++i) many.Image({0, 0, 10, 10, std::vector<std::uint8_t>(100, 1)});
  EXPECT_NO_THROW(ReadGif(many.Data(), 5 * (100 + sizeof(TGifFrame))));
  EXPECT_THROW(ReadGif(many.Data(), 5 * (100 + sizeof(TGifFrame)) - 1), EGifTooLarge);
  // The canvas alone (4 bytes a pixel over the frames' region) is held to it too.
  const std::vector<std::uint8_t> spread =
      TGifRecipe().Header().Screen(1000, 1000, Palette).Image({0, 0, 1, 1, {1}}).Image({999, 999, 1, 1, {1}}).Data();
  EXPECT_THROW(ReadGif(spread, 1000 * 1000 * 4 - 1), EGifTooLarge);
  EXPECT_NO_THROW(ReadGif(spread, 1000 * 1000 * 4));
}

// Every recipe, cut at every length: it loads, or fails as cut short or (when
// the cut falls inside the LZW data) as undecodable; nothing else, no crash.
TEST(GifReader, EveryRecipeCutAtEveryLength) {
  const std::vector<std::vector<std::uint8_t>> recipes = {
      TGifRecipe().Header().Screen(4, 4, Palette).Looping(0).Control(2, 5, 0).Image({0, 0, 4, 4, std::vector<std::uint8_t>(16, 2)})
          .Control(3, 1).Image({1, 1, 2, 2, {0, 1, 2, 3}, true, {0xABCDEF, 0x010203}}).Comment("c").Trailer().Data(),
      TGifRecipe().Header().Screen(16, 16).Image({0, 0, 16, 16, std::vector<std::uint8_t>(256, 7), true, std::vector<std::uint32_t>(256, 9)})
          .Trailer().Data(),
  };
  for (const std::vector<std::uint8_t>& full : recipes) {
    ASSERT_NE(Outcome(full), "cut short");
    for (std::size_t length = 0; length < full.size(); ++length) {
      const std::vector<std::uint8_t> cut(full.begin(), full.begin() + long(length));
      const std::string outcome = Outcome(cut);
      EXPECT_TRUE(outcome == "cut short" || outcome.rfind("frames=", 0) == 0)
          << "length " << length << " of " << full.size() << ": got " << outcome;
    }
  }
}

TEST(GifReader, MessagesAreFixedPerKind) {
  auto message = [](const std::vector<std::uint8_t>& bytes) {
    try {
      ReadGif(bytes);
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("loaded");
  };
  EXPECT_EQ(message(Bytes("GIF")), "The GIF data ends too soon");
  EXPECT_EQ(message(Bytes("JIF89a\x01\x00\x01\x00\x00\x00\x00")), "The GIF data is malformed");
  EXPECT_EQ(message(OnePixelScreen().ImageCodes(1, 1, 2, {{7, 3}}).Data()), "The GIF image data cannot be decoded");
}

}  // namespace
