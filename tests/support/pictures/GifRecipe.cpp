/*
 * Assembles a GIF in one growing buffer: each chained call appends its block to FData and returns
 * the recipe, so the order of the calls is the order of the file. Block order is not checked,
 * which lets a test write a damaged file on purpose. Pixels become codes of growing width, are
 * packed into bytes and then cut into length-prefixed pieces; hand-made codes skip the first of
 * these steps.
 */
#include "GifRecipe.h"

#include <algorithm>

// Finds the smallest field whose table of 2 << field entries holds `count`: 4 colours give 1, 5
// give 2 (8 entries), and 0 to 2 give 0. The field has three bits in the file, so `count` must not
// exceed 256.
int ColorTableSizeField(std::size_t count) {
  int field = 0;
  while ((std::size_t{2} << field) < count) ++field;
  return field;
}

std::vector<std::uint8_t> PackCodes(const std::vector<TRawCode>& codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const TRawCode& c : codes) {
    // The new code goes above the bits still waiting. It is not masked, so a code too large for
    // its width would spill into the next one. Codes 4, 1, 5 of width 3 make 0x14C: 0x4C goes out,
    // and the ninth bit stays behind for a last byte 0x01.
    bits |= c.FCode << count;
    count += c.FWidth;
    while (count >= 8) {
      out.push_back(std::uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  // The last byte is padded with zero bits at its high end.
  if (count > 0) out.push_back(std::uint8_t(bits));
  return out;
}

// Each pixel is sent as its own code and must therefore be below `clear`. No entry of the
// dictionary is ever used, but the decoder still builds one, so the widths here must grow exactly
// when the decoder's do.
std::vector<std::uint8_t> EncodeLiteralLzw(int minimumCodeSize, const std::vector<std::uint8_t>& pixels) {
  const unsigned clear = 1u << minimumCodeSize;
  std::vector<TRawCode> codes;
  int width = minimumCodeSize + 1;
  // clear + 1 is the end code, so the first free entry is clear + 2.
  unsigned next = clear + 2;
  bool first = true;
  codes.push_back({clear, width});
  for (std::uint8_t p : pixels) {
    codes.push_back({p, width});
    if (first) {
      first = false;
      continue;
    }
    // The decoder adds one entry for every code after the first.
    ++next;
    // With a minimum size of 2, `next` starts at 6 and reaches 8 after the third pixel, so the
    // fourth is written with 4 bits. GIF codes stop at 12 bits.
    if (next == (1u << width) && width < 12) ++width;
    // Starts over before the 4096 entries of a 12-bit table run out. The clear code itself still
    // has the old width; the pixel after it again adds no entry.
    if (next >= 4000) {
      codes.push_back({clear, width});
      width = minimumCodeSize + 1;
      next = clear + 2;
      first = true;
    }
  }
  codes.push_back({clear + 1, width});
  return PackCodes(codes);
}

// GIF stores 16-bit numbers low byte first.
void TGifRecipe::Word(int value) {
  FData.push_back(std::uint8_t(value & 0xFF));
  FData.push_back(std::uint8_t((value >> 8) & 0xFF));
}

void TGifRecipe::ColorTable(const std::vector<std::uint32_t>& colors) {
  // The size field can only name powers of two, so the table is filled up with black: 5 colours
  // are written as 8 entries, 24 bytes.
  const std::size_t entries = std::size_t{2} << ColorTableSizeField(colors.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t c = i < colors.size() ? colors[i] : 0;
    FData.push_back(std::uint8_t(c >> 16));
    FData.push_back(std::uint8_t(c >> 8));
    FData.push_back(std::uint8_t(c));
  }
}

// A length byte leads each piece, and a zero length ends the list: 300 bytes become pieces of 255
// and 45. Empty data writes the ending zero alone.
void TGifRecipe::SubBlocks(const std::vector<std::uint8_t>& data) {
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    FData.push_back(std::uint8_t(n));
    FData.insert(FData.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  FData.push_back(0);
}

TGifRecipe& TGifRecipe::Header(const std::string& signature) {
  FData.insert(FData.end(), signature.begin(), signature.end());
  return *this;
}

TGifRecipe& TGifRecipe::Screen(int width, int height, const std::vector<std::uint32_t>& globalColors,
                               std::uint8_t background) {
  Word(width);
  Word(height);
  // The top bit announces a global table and the low three bits give its size, so 4 colours make
  // 0xF1.
  FData.push_back(globalColors.empty() ? 0x70 : std::uint8_t(0xF0 | ColorTableSizeField(globalColors.size())));
  FData.push_back(background);
  FData.push_back(0);
  if (!globalColors.empty()) ColorTable(globalColors);
  return *this;
}

TGifRecipe& TGifRecipe::Control(int disposal, int delay, std::optional<int> transparentIndex) {
  FData.insert(FData.end(), {0x21, 0xF9, 4});
  // The disposal method sits above bit 1; the lowest bit tells whether the index written below
  // counts at all.
  FData.push_back(std::uint8_t((disposal << 2) | (transparentIndex ? 1 : 0)));
  Word(delay);
  FData.push_back(std::uint8_t(transparentIndex.value_or(0)));
  FData.push_back(0);
  return *this;
}

TGifRecipe& TGifRecipe::Looping(int count, const std::string& id) {
  // The block announces 11 bytes of identifier, so `id` must have exactly that length or the bytes
  // after it are misread.
  FData.insert(FData.end(), {0x21, 0xFF, 11});
  FData.insert(FData.end(), id.begin(), id.end());
  FData.insert(FData.end(), {3, 1});
  Word(count);
  FData.push_back(0);
  return *this;
}

TGifRecipe& TGifRecipe::Comment(const std::string& text) {
  FData.insert(FData.end(), {0x21, 0xFE});
  SubBlocks(std::vector<std::uint8_t>(text.begin(), text.end()));
  return *this;
}

TGifRecipe& TGifRecipe::Image(const TRecipeImage& image) {
  FData.push_back(0x2C);
  Word(image.FLeft);
  Word(image.FTop);
  Word(image.FWidth);
  Word(image.FHeight);
  std::uint8_t packed = image.FInterlaced ? 0x40 : 0;
  if (!image.FLocalColors.empty()) packed |= std::uint8_t(0x80 | ColorTableSizeField(image.FLocalColors.size()));
  FData.push_back(packed);
  if (!image.FLocalColors.empty()) ColorTable(image.FLocalColors);

  std::vector<std::uint8_t> stream = image.FPixels;
  // Regroups the rows from display order into the four interlace passes: a height of 8 is stored
  // as rows 0, 4, 2, 6, 1, 3, 5, 7. FPixels must hold FWidth * FHeight entries.
  if (image.FInterlaced) {
    stream.clear();
    static constexpr int Start[] = {0, 4, 2, 1};
    static constexpr int Step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = Start[pass]; row < image.FHeight; row += Step[pass])
        stream.insert(stream.end(), image.FPixels.begin() + row * image.FWidth,
                      image.FPixels.begin() + (row + 1) * image.FWidth);
  }
  int codeSize = image.FMinimumCodeSize;
  // The size comes from the highest index used, not from the colour table: 4 needs 3 bits, while 0
  // to 3 keep the minimum of 2.
  if (codeSize == 0) {
    const std::uint8_t highest = stream.empty() ? 0 : *std::max_element(stream.begin(), stream.end());
    codeSize = 2;
    while ((1 << codeSize) <= highest) ++codeSize;
  }
  FData.push_back(std::uint8_t(codeSize));
  SubBlocks(EncodeLiteralLzw(codeSize, stream));
  return *this;
}

// The codes are written as given, with no clear or end code added, so the caller must list these
// too.
TGifRecipe& TGifRecipe::ImageCodes(int width, int height, int minimumCodeSize, const std::vector<TRawCode>& codes,
                                   bool interlaced) {
  FData.push_back(0x2C);
  Word(0);
  Word(0);
  Word(width);
  Word(height);
  FData.push_back(interlaced ? 0x40 : 0);
  FData.push_back(std::uint8_t(minimumCodeSize));
  SubBlocks(PackCodes(codes));
  return *this;
}

TGifRecipe& TGifRecipe::Bytes(const std::vector<std::uint8_t>& bytes) {
  FData.insert(FData.end(), bytes.begin(), bytes.end());
  return *this;
}

TGifRecipe& TGifRecipe::Trailer() {
  FData.push_back(0x3B);
  return *this;
}
