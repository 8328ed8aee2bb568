// The LZW edge cases, code by code.

#include <gtest/gtest.h>

#include <vector>

#include "GifRecipe.h"
#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifLzwDecoder.h"

namespace {

struct TLzwCase {
  const char* FWhy;
  int FMinimumCodeSize;
  std::vector<TRawCode> FCodes;
  std::size_t FPixelCount;
  std::vector<std::uint8_t> FWanted;  // the pixels written; ignored when it must fail
  bool FUndecodable = false;
};

std::string Show(const std::vector<std::uint8_t>& v) {
  std::string s;
  for (std::uint8_t b : v) s += std::to_string(b) + " ";
  return s;
}

TEST(GifLzwDecoder, EdgeCases) {
  // Minimum code size 2: clear = 4, end = 5, first free entry 6, 3-bit codes.
  const std::vector<TLzwCase> cases = {
      {"plain literals", 2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}, 2, {1, 2}},
      {"a table entry: 6 = 1,1", 2, {{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 3}}, 4, {1, 1, 1, 1}},
      {"KwKwK: code 6 used while it is being defined", 2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 3, {1, 1, 1}},
      {"no leading clear code", 2, {{3, 3}, {2, 3}, {5, 3}}, 2, {3, 2}},
      // Four 4-bit codes fill two bytes exactly, so no padding bits follow.
      {"no end code: the data just ends", 3, {{8, 4}, {3, 4}, {2, 4}, {1, 4}}, 5, {3, 2, 1}},
      {"missing pixels: fewer than the rectangle", 2, {{4, 3}, {3, 3}, {5, 3}}, 4, {3}},
      {"extra pixels beyond the rectangle are dropped", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}, 2, {1, 2}},
      {"a string running past the end keeps what fits", 2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}}, 3, {1, 2, 1}},
      {"the width grows to 4 bits once entry 7 is taken", 2,
       {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}, 4, {0, 1, 2, 3}},
      {"a clear in the middle resets width and table", 2,
       {{4, 3}, {0, 3}, {1, 3}, {4, 3}, {2, 3}, {6, 3}, {5, 3}}, 5, {0, 1, 2, 2, 2}},
      {"a code beyond the next free entry", 2, {{4, 3}, {1, 3}, {7, 3}}, 4, {}, true},
      {"a table code straight after a clear", 2, {{4, 3}, {6, 3}}, 4, {}, true},
      {"minimum code size above 11", 12, {{4096, 13}}, 4, {}, true},
  };
  for (const TLzwCase& c : cases) {
    std::vector<std::uint8_t> pixels(c.FPixelCount, 0xEE);
    const std::vector<std::uint8_t> data = PackCodes(c.FCodes);
    if (c.FUndecodable) {
      EXPECT_THROW(DecodeGifLzw(c.FMinimumCodeSize, data, pixels), EGifLzwUndecodable) << c.FWhy;
      continue;
    }
    const std::size_t written = DecodeGifLzw(c.FMinimumCodeSize, data, pixels);
    pixels.resize(written);
    EXPECT_EQ(pixels, c.FWanted) << c.FWhy << ": got " << Show(pixels) << " wanted " << Show(c.FWanted);
  }
}

// A long stream fills the 4096-entry table; codes then stay 12 bits wide and
// nothing is added until the next clear (the "deferred clear").
TEST(GifLzwDecoder, FullTableKeepsTwelveBitCodes) {
  std::vector<TRawCode> codes = {{256, 9}};
  unsigned next = 258;
  int width = 9;
  std::vector<std::uint8_t> wanted;
  for (int i = 0; i < 5000; ++i) {
    const std::uint8_t p = std::uint8_t(i * 7);
    codes.push_back({p, width});
    wanted.push_back(p);
    if (i > 0 && next < 4096) {
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
  }
  codes.push_back({257, width});
  std::vector<std::uint8_t> pixels(wanted.size());
  ASSERT_EQ(DecodeGifLzw(8, PackCodes(codes), pixels), wanted.size());
  EXPECT_EQ(pixels, wanted);
}

TEST(GifLzwDecoder, RoundTripsTheRecipeEncoder) {
  std::vector<std::uint8_t> wanted;
  for (int i = 0; i < 20000; ++i) wanted.push_back(std::uint8_t((i * 31) % 256));
  std::vector<std::uint8_t> pixels(wanted.size());
  ASSERT_EQ(DecodeGifLzw(8, EncodeLiteralLzw(8, wanted), pixels), wanted.size());
  EXPECT_EQ(pixels, wanted);
}

}  // namespace
