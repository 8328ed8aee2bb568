/*
 * Runs libpng's encoder over rows made on demand and collects its output in a byte vector.
 * Settings, header and palette must be in place before png_write_info; the rows follow, pass by
 * pass, then the end. One row buffer serves the whole picture.
 */
#include "LibpngFixtureWriter.h"

#include <png.h>

namespace png_fixture {

namespace {

// Bytes per pixel at 8 bits a sample. The fallback for a value outside the enum is RGBA, as in
// ColourType, so the row length and the colour type still agree.
std::size_t SampleBytes(TLibpngColour colour) {
  switch (colour) {
    case TLibpngColour::Rgb: return 3;
    case TLibpngColour::Rgba: return 4;
    case TLibpngColour::Palette: return 1;
  }
  return 4;
}

int ColourType(TLibpngColour colour) {
  switch (colour) {
    case TLibpngColour::Rgb: return PNG_COLOR_TYPE_RGB;
    case TLibpngColour::Rgba: return PNG_COLOR_TYPE_RGBA;
    case TLibpngColour::Palette: return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGBA;
}

// Each byte depends only on x, y and c, never on the width: x 2, y 3, c 1 gives 10 + 9 + 60 + 6 =
// 85. For a palette picture the byte is the index.
void FixedRuleRow(std::uint32_t width, std::size_t sampleBytes, std::uint32_t y, std::uint8_t* row) {
  for (std::uint32_t x = 0; x < width; ++x)
    for (std::size_t c = 0; c < sampleBytes; ++c)
      row[x * sampleBytes + c] = std::uint8_t((x * 5 + y * 3 + c * 60 + (x * y) % 7) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> EncodeWithLibpng(const TLibpngRecipe& recipe) {
  using Bytes = std::vector<std::uint8_t>;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  // libpng writes an IDAT chunk whenever this buffer fills, so its size sets the chunk size.
  png_set_compression_buffer_size(png, recipe.IdatBytes);
  if (recipe.Level >= 0) png_set_compression_level(png, recipe.Level);
  png_set_IHDR(png, info, recipe.Width, recipe.Height, 8, ColourType(recipe.Colour),
               recipe.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (recipe.Colour == TLibpngColour::Palette) {
    std::vector<png_color> colours(256);
    std::vector<png_byte> alphas(256);
    for (int i = 0; i < 256; ++i) {
      colours[std::size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
      // The lower half of the palette is opaque; from 128 on an entry's alpha is its own index, so
      // entry 200 has alpha 200.
      alphas[std::size_t(i)] = png_byte(i < 128 ? 255 : i);
    }
    png_set_PLTE(png, info, colours.data(), 256);
    png_set_tRNS(png, info, alphas.data(), 256, nullptr);
  }
  png_write_info(png, info);
  // Gives 7 for Adam7 and 1 otherwise. libpng takes full-width rows in each pass and picks the
  // pixels it needs, so Row must produce the same row y every time.
  const int passes = png_set_interlace_handling(png);
  const std::size_t sampleBytes = SampleBytes(recipe.Colour);
  // The buffer is not cleared between rows, so a Row that fills only part of it leaves the
  // previous row's bytes in the rest.
  Bytes row(std::size_t{recipe.Width} * sampleBytes, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (std::uint32_t y = 0; y < recipe.Height; ++y) {
      if (recipe.Row)
        recipe.Row(y, row.data());
      else
        FixedRuleRow(recipe.Width, sampleBytes, y, row.data());
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace png_fixture
