#pragma once
// Builds small GIF files from readable recipes for the tests: a header, a
// screen, control and looping extensions, frames whose pixels are given as
// indices (encoded by a plain LZW encoder that only ever sends colour
// indices, which any correct decoder must read), frames given as raw LZW
// codes, and raw bytes for damage.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TRecipeImage {
  TRecipeImage(int left, int top, int width, int height, std::vector<std::uint8_t> pixels, bool interlaced = false,
               std::vector<std::uint32_t> localColors = {}, int minimumCodeSize = 0)
      : FLeft(left), FTop(top), FWidth(width), FHeight(height), FPixels(std::move(pixels)),
        FInterlaced(interlaced), FLocalColors(std::move(localColors)), FMinimumCodeSize(minimumCodeSize) {}

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::vector<std::uint8_t> FPixels;          // display order
  bool FInterlaced = false;
  std::vector<std::uint32_t> FLocalColors;    // 0xRRGGBB; empty: none
  int FMinimumCodeSize = 0;                   // 0: from the table size (at least 2)
};

// One code of a raw code stream and the width it is written with.
struct TRawCode {
  unsigned FCode;
  int FWidth;
};

class TGifRecipe {
public:
  TGifRecipe& Header(const std::string& signature = "GIF89a");
  TGifRecipe& Screen(int width, int height, const std::vector<std::uint32_t>& globalColors = {},
                     std::uint8_t background = 0);
  TGifRecipe& Control(int disposal, int delay, std::optional<int> transparentIndex = std::nullopt);
  TGifRecipe& Looping(int count, const std::string& id = "NETSCAPE2.0");
  TGifRecipe& Comment(const std::string& text);
  TGifRecipe& Image(const TRecipeImage& image);
  // An image descriptor (no local table) followed by raw codes.
  TGifRecipe& ImageCodes(int width, int height, int minimumCodeSize, const std::vector<TRawCode>& codes,
                         bool interlaced = false);
  TGifRecipe& Bytes(const std::vector<std::uint8_t>& bytes);
  TGifRecipe& Trailer();

  const std::vector<std::uint8_t>& Data() const { return FData; }

private:
  void Word(int value);
  void ColorTable(const std::vector<std::uint32_t>& colors);
  void SubBlocks(const std::vector<std::uint8_t>& data);

  std::vector<std::uint8_t> FData;
};

// Packs codes least significant bit first, as GIF89a appendix F does.
std::vector<std::uint8_t> PackCodes(const std::vector<TRawCode>& codes);
// LZW of `pixels` using only colour-index codes and clears.
std::vector<std::uint8_t> EncodeLiteralLzw(int minimumCodeSize, const std::vector<std::uint8_t>& pixels);
// The bits needed for a table of `count` entries, as a packed-field value.
int ColorTableSizeField(std::size_t count);
