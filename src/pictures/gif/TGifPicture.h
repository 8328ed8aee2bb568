#pragma once
// A decoded GIF: the logical screen and its frames, each frame holding only the
// colour indices of its own rectangle. Nothing here is allocated at the size of
// the logical screen, which may be 65535 x 65535 around a few small frames.
//
// The reader (GifReader.h) fills it; the canvas (TGifCanvas.h) composes its
// frames to ARGB; the schedule (TGifSchedule.h) times them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Colours as 0xAARRGGBB, non-premultiplied; a table entry is always opaque.
using TGifColorTable = std::vector<std::uint32_t>;

// A rectangle in logical screen coordinates; may be empty.
struct TGifRect {
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;

  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  std::size_t Area() const { return Empty() ? 0 : std::size_t(FWidth) * std::size_t(FHeight); }
  TGifRect Intersect(const TGifRect& other) const;
  TGifRect Unite(const TGifRect& other) const;  // an empty side is ignored
  bool operator==(const TGifRect&) const = default;
};

// GIF89a section 23, "Disposal Method": what happens to a frame's rectangle
// before the next frame is drawn. Values 4 to 7 are undefined; the canvas
// treats them like "keep".
enum class TGifDisposal : std::uint8_t {
  Unspecified = 0,
  Keep = 1,
  RestoreBackground = 2,
  RestorePrevious = 3,
};

struct TGifFrame {
  TGifRect FRect;  // as the image descriptor gives it, not clipped
  bool FInterlaced = false;
  // The local table if the frame has one, else the global one; null when the
  // file has neither (such a frame draws nothing).
  std::shared_ptr<const TGifColorTable> FColorTable;

  // From the graphic control extension in front of the frame, if any.
  bool FHasGraphicControl = false;
  std::uint8_t FDisposal = 0;  // raw 3-bit value, see TGifDisposal
  bool FHasTransparency = false;
  std::uint8_t FTransparentIndex = 0;
  std::uint16_t FDelay = 0;  // hundredths of a second, as written

  // Width x height indices in display order (already de-interlaced).
  std::vector<std::uint8_t> FIndices;
  // How many pixels the LZW data really produced, counted in the order they
  // arrive (pass order for an interlaced frame). Data that ends early leaves
  // the rest of the rectangle undrawn rather than failing the picture.
  std::size_t FDecodedPixels = 0;

  bool HasPixels() const { return !FRect.Empty() && FDecodedPixels > 0; }
  TGifDisposal Disposal() const;
};

struct TGifPicture {
  int FWidth = 0;  // the logical screen: the picture's natural size
  int FHeight = 0;
  std::shared_ptr<const TGifColorTable> FGlobalColorTable;
  std::uint8_t FBackgroundIndex = 0;
  std::vector<TGifFrame> FFrames;

  // The Netscape 2.0 (or ANIMEXTS 1.0) looping extension, if the file has one:
  // the loop count as written (0 = endless) and the index of the frame that
  // follows the extension, where every later pass starts again.
  bool FHasLoopExtension = false;
  std::uint16_t FLoopCount = 0;
  std::size_t FLoopFrameIndex = 0;

  TGifRect Screen() const { return {0, 0, FWidth, FHeight}; }
  // The part of the screen any frame can touch: the union of the frame
  // rectangles, clipped to the screen. The canvas covers only this.
  TGifRect ComposedRegion() const;
};
