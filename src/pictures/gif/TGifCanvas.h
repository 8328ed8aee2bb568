#pragma once
// Composes a picture's frames, in order, into 32-bit ARGB (0xAARRGGBB,
// non-premultiplied: the memory layout of QImage::Format_ARGB32 on a
// little-endian machine). The canvas starts fully transparent, so whatever
// lies under it (the page background, as it was when the animation started)
// shows where no frame has drawn, and "restore to background" means
// "transparent again".
//
// The canvas covers only the picture's ComposedRegion(), placed at Region()
// within the logical screen: a 65535 x 65535 screen around a few small frames
// stays small. The reader has already refused pictures whose region exceeds
// the memory limit.
//
// Rules (GIF89a section 23): before a frame is drawn, the frame drawn before
// it is disposed of: methods 0 and 1 (and the undefined 4 to 7) keep it, 2
// clears its rectangle, 3 puts back what was under it. Pixels of the frame's
// transparent index, pixels whose index lies beyond the colour table, and
// pixels the LZW data never produced are not drawn. Drawing frame 0 again
// (the start of a new pass) starts from a transparent canvas.
//
// Owned and used by one thread at a time (the interface thread, in the
// program); it has no lock.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/gif/TGifPicture.h"

class TGifCanvas {
public:
  // The picture must outlive the canvas.
  explicit TGifCanvas(const TGifPicture& picture);

  const TGifRect& Region() const { return FRegion; }
  // Region().FWidth x Region().FHeight pixels, row after row.
  std::span<const std::uint32_t> Pixels() const { return FPixels; }
  // The pixel at a logical screen position; transparent outside the region.
  std::uint32_t PixelAt(int x, int y) const;

  void DrawFrame(std::size_t index);

private:
  void Dispose(const TGifFrame& frame);
  void SaveRect(const TGifRect& rect);
  void RestoreSavedRect();
  void ClearRect(const TGifRect& rect);

  const TGifPicture& FPicture;
  TGifRect FRegion;
  std::vector<std::uint32_t> FPixels;
  bool FHaveDrawn = false;
  std::size_t FLastDrawn = 0;
  TGifRect FSavedRect;  // for "restore previous", in screen coordinates
  std::vector<std::uint32_t> FSavedPixels;
};
