#include "LibpngFixtureWriter.h"

#include <png.h>

namespace png_fixture {

std::vector<std::uint8_t> EncodeWithLibpng(std::uint32_t width, std::uint32_t height, bool palette, bool interlaced,
                                           std::size_t idatBytes) {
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
  png_set_compression_buffer_size(png, idatBytes);
  png_set_IHDR(png, info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(256);
  std::vector<png_byte> alphas(256);
  for (int i = 0; i < 256; ++i) {
    colours[std::size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
    alphas[std::size_t(i)] = png_byte(i < 128 ? 255 : i);
  }
  if (palette) {
    png_set_PLTE(png, info, colours.data(), 256);
    png_set_tRNS(png, info, alphas.data(), 256, nullptr);
  }
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  const std::size_t pixelBytes = palette ? 1 : 4;
  std::vector<Bytes> rows(height, Bytes(width * pixelBytes));
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::size_t c = 0; c < pixelBytes; ++c)
        rows[y][x * pixelBytes + c] = std::uint8_t((x * 5 + y * 3 + c * 60 + (x * y) % 7) & 0xFF);
  for (int pass = 0; pass < passes; ++pass)
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, rows[y].data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace png_fixture
