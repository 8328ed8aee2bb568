/*
 * Drives libjpeg's compressor from a recipe into a memory buffer and returns a copy, and searches
 * such a file for markers so that a test can damage it at a known place. The order of the libjpeg
 * calls matters: colour space, defaults, overrides, start, rows, finish.
 */
#include "JpegFixtureEncoder.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace jpeg_fixture {

Bytes Encode(const Recipe& recipe) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // a fixture that cannot be encoded ends the test run
  jpeg_create_compress(&info);
  // Starting from null, libjpeg allocates the buffer and replaces it as the file grows; it is the
  // caller's to free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(recipe.Width);
  info.image_height = static_cast<JDIMENSION>(recipe.Height);
  info.input_components = recipe.Components;
  info.in_color_space = recipe.Components == 1 ? JCS_GRAYSCALE : recipe.Components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space and reset the coding options, so they come after the one
  // and before the overrides.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, recipe.Quality, TRUE);
  if (recipe.OptimizeCoding) info.optimize_coding = TRUE;
  if (recipe.JfifHeader) info.write_JFIF_header = TRUE;
  if (recipe.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.Width) * static_cast<std::size_t>(recipe.Components));
  for (int y = 0; y < recipe.Height; ++y) {
    for (int x = 0; x < recipe.Width; ++x) {
      for (int c = 0; c < recipe.Components; ++c) row[static_cast<std::size_t>(x * recipe.Components + c)] = recipe.Sample(x, y, c);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // `size` is final only once the compression has finished.
  Bytes file(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return file;
}

std::vector<std::size_t> FindMarkers(const Bytes& file, std::uint8_t marker) {
  std::vector<std::size_t> found;
  // Written as i + 1 < size, so that an empty file does not wrap around.
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == marker) found.push_back(i);
  }
  return found;
}

}  // namespace jpeg_fixture
