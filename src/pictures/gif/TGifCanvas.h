#pragma once
// Composes a picture's frames, in order, into 32-bit ARGB (0xAARRGGBB: the
// memory layout of QImage's ARGB32 formats on a little-endian machine). Every
// pixel is either a table colour (always opaque) or 0, so the same words are
// valid premultiplied and non-premultiplied. The canvas starts fully
// transparent, so whatever lies under it (the page background, as it was when
// the animation started) shows where no frame has drawn, and "restore to
// background" means "transparent again".
//
// What is composed is bounded twice: the canvas covers only Region(), the
// part of the picture's ComposedRegion() that lies in the viewport (what the
// pane can show), and each DrawFrame touches only the rectangles that change
// (the frame's own and the one its predecessor's disposal gives back) and
// says which. A huge logical screen therefore costs what the pane shows, not
// what the file declares.
//
// Rules (GIF89a section 23): before a frame is drawn, the frame drawn before
// it is disposed of: methods 0 and 1 (and the undefined 4 to 7) keep it, 2
// clears its rectangle, 3 puts back what was under it. Pixels of the frame's
// transparent index, pixels whose index lies beyond the colour table, and
// pixels the LZW data never produced are not drawn. Drawing frame 0 again
// (the start of a new pass) starts from a transparent canvas.
//
// Growing the viewport (Cover) recomposes the larger region by replaying the
// frames drawn since the canvas was last cleared. That history stays short
// even for a picture that loops without end from a frame after the first:
// drawing a frame and then disposing of it sets each pixel either to a fixed
// colour or leaves it as it was (restore-previous undoes its own drawing), so
// a whole loop does the same, and a loop applied twice gives what it gave
// once. So once the history ends with one whole loop, every later pass starts
// from the state that loop left, and the history keeps what led there and the
// current pass only. The first pass normally ends with a whole loop; one cut
// short by a frame without pixels before the loop's first frame does not,
// and then the second pass (the first whole loop) is kept as well.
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
  // The picture must outlive the canvas. Without a viewport the whole
  // logical screen counts as visible.
  explicit TGifCanvas(const TGifPicture& picture);
  TGifCanvas(const TGifPicture& picture, const TGifRect& viewport);

  const TGifRect& Region() const { return FRegion; }
  // Region().FWidth x Region().FHeight pixels, row after row.
  std::span<const std::uint32_t> Pixels() const { return FPixels; }
  // The pixel at a logical screen position; transparent outside the region.
  std::uint32_t PixelAt(int x, int y) const;

  // Draws the frame and returns the part of Region() that changed, in
  // logical screen coordinates (empty when nothing did).
  TGifRect DrawFrame(std::size_t index);

  // Makes the canvas cover `viewport` as well (it never shrinks), composing
  // the newly covered part as the frames drawn so far left it. Returns true
  // when Region() changed; Pixels() then lies elsewhere.
  bool Cover(const TGifRect& viewport);

private:
  TGifRect Compose(std::size_t index);
  void RecordInHistory(std::size_t index);
  TGifRect Dispose(const TGifFrame& frame);
  void SaveRect(const TGifRect& rect);
  void RestoreSavedRect();
  void ClearRect(const TGifRect& rect);
  void Paint(const TGifFrame& frame, const TGifRect& visible);

  const TGifPicture& FPicture;
  TGifRect FViewport;
  TGifRect FRegion;
  std::vector<std::uint32_t> FPixels;
  bool FHaveDrawn = false;
  std::size_t FLastDrawn = 0;
  // Where frames have drawn since the last clear: what a clear must undo.
  TGifRect FDrawnBounds;
  TGifRect FSavedRect;  // for "restore previous", in screen coordinates
  std::vector<std::uint32_t> FSavedPixels;
  // The frames drawn since the canvas was last cleared, for Cover, and where
  // the part of it that ends with a whole loop ends (0 until it does; see
  // above).
  std::vector<std::size_t> FHistory;
  std::size_t FSettledEnd = 0;
};
