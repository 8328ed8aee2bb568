#pragma once
// Small pictures for the pane and window tests, each from a readable recipe,
// as the bytes a reply would carry.

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture_fixtures {

// 4 x 3 RGBA PNG. Row 0: opaque red, fully transparent green, half
// transparent blue (alpha 128), opaque white; rows 1 and 2 opaque black.
std::string AlphaPng();
inline constexpr int AlphaPngWidth = 4;
inline constexpr int AlphaPngHeight = 3;
inline constexpr int HalfAlpha = 128;

// A width x height RGB PNG of black and white pixels in a checkerboard,
// black at (0, 0): scaled down with smoothing it turns grey, without it
// stays black and white.
std::string CheckerPng(int width, int height);

// A 16 x 16 colour JPEG (JFIF: starts FF D8 FF E0).
std::string SmallJpeg();
// A width x height JPEG whose scan data holds a reserved marker `numerator`
// / `denominator` of the way in: the header reads, the decoding fails there.
std::string JpegBrokenInScan(int width, int height, std::size_t numerator, std::size_t denominator);
// A 64 x 64 JPEG broken three quarters into its scan.
std::string BrokenScanJpeg();

// A 4 x 2 screen with one 2 x 2 frame at (1, 0): index 0 red, 1 green,
// 2 transparent. Pixels, row by row: red, transparent / green, red.
std::string SingleFrameGif();

// An animation on a square screen (2 x 2 unless said), every frame filling it
// with one colour.
struct TAnimationFrame {
  QColor Color;
  int Delay;  // hundredths, as written
};
// loopCount < 0: no looping extension.
std::string AnimatedGif(const std::vector<TAnimationFrame>& frames, int loopCount, int side = 2);

// Bytes as a std::string, for replies.
std::string AsText(const std::vector<std::uint8_t>& bytes);

}  // namespace picture_fixtures
