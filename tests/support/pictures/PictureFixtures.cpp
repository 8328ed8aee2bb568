/*
 * Puts small pictures together with the PNG, GIF and JPEG fixture writers and returns each file's
 * bytes as a string. The PNG and GIF pictures spell out their pixels, the JPEGs use the encoder's
 * default gradient, and the broken JPEG is a good one with two bytes overwritten afterwards.
 */
#include "PictureFixtures.h"

#include "GifRecipe.h"
#include "JpegFixtureEncoder.h"
#include "PngFixtureWriter.h"

namespace picture_fixtures {

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string AlphaPng() {
  using namespace png_fixture;
  const Bytes top = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, HalfAlpha, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes black = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  return AsText(File({Ihdr(AlphaPngWidth, AlphaPngHeight, 8, 6), Idat({top, black, black}), Iend()}));
}

std::string CheckerPng(int width, int height) {
  using namespace png_fixture;
  std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(static_cast<std::size_t>(width) * 3));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        rows[std::size_t(y)][std::size_t(x) * 3 + std::size_t(c)] = (x + y) % 2 ? 0xFF : 0x00;
  return AsText(File({Ihdr(std::uint32_t(width), std::uint32_t(height), 8, 2), Idat(rows), Iend()}));
}

std::string SmallJpeg() { return AsText(jpeg_fixture::Encode({.Width = 16, .Height = 16})); }

// The distance is measured from the first SOS marker to the end of the file, so it includes the
// scan's header: with the marker at 600 in a file of 1000 bytes, 3/4 lands at 900. The fraction
// must leave room for two bytes before the end.
std::string JpegBrokenInScan(int width, int height, std::size_t numerator, std::size_t denominator) {
  jpeg_fixture::Bytes file = jpeg_fixture::Encode({.Width = width, .Height = height});
  const std::size_t scan = jpeg_fixture::FindMarkers(file, 0xDA).at(0);
  const std::size_t at = scan + (file.size() - scan) * numerator / denominator;
  // Overwriting instead of inserting keeps the file's length and all other offsets.
  file[at] = 0xFF;
  file[at + 1] = 0x02;
  return AsText(file);
}

std::string BrokenScanJpeg() { return JpegBrokenInScan(64, 64, 3, 4); }

std::string SingleFrameGif() {
  TGifRecipe gif;
  gif.Header().Screen(4, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000}).Control(0, 0, 2);
  // Index 2 is the transparent one named in the control block before it.
  gif.Image(TRecipeImage(1, 0, 2, 2, {0, 2, 1, 0})).Trailer();
  return AsText(gif.Data());
}

std::string AnimatedGif(const std::vector<TAnimationFrame>& frames, int loopCount, int side) {
  std::vector<std::uint32_t> colors;
  // Colours are not merged, so frame i always paints with index i, even when two frames share a
  // colour. The index is one byte, which limits an animation to 256 frames.
  for (const TAnimationFrame& f : frames) colors.push_back(f.Color.rgb() & 0xFFFFFF);
  while (colors.size() < 4) colors.push_back(0);
  TGifRecipe gif;
  gif.Header().Screen(side, side, colors);
  // A count of 0 is still written; by the usual convention it means looping without end.
  if (loopCount >= 0) gif.Looping(loopCount);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), index);
    // Disposal 1 leaves the frame standing, and the next one covers it entirely.
    gif.Control(1, frames[i].Delay).Image(TRecipeImage(0, 0, side, side, pixels));
  }
  gif.Trailer();
  return AsText(gif.Data());
}

}  // namespace picture_fixtures
