/*
 * Does the rectangle arithmetic for clipping and bounding frames, working on exclusive right and
 * bottom edges.
 */
#include "pictures/gif/TGifPicture.h"

#include <algorithm>

TGifRect TGifRect::Intersect(const TGifRect& other) const {
  const int left = std::max(FLeft, other.FLeft);
  const int top = std::max(FTop, other.FTop);
  const int right = std::min(FLeft + FWidth, other.FLeft + other.FWidth);
  const int bottom = std::min(FTop + FHeight, other.FTop + other.FHeight);
  // Rectangles that merely touch share nothing: spans 0-10 and 10-20 give left = right = 10, hence
  // the all-zero rectangle.
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

TGifRect TGifRect::Unite(const TGifRect& other) const {
  // Without these two checks an empty rectangle at 0,0 would drag the union to the origin;
  // ComposedRegion starts from one.
  if (other.Empty()) return *this;
  if (Empty()) return other;
  const int left = std::min(FLeft, other.FLeft);
  const int top = std::min(FTop, other.FTop);
  const int right = std::max(FLeft + FWidth, other.FLeft + other.FWidth);
  const int bottom = std::max(FTop + FHeight, other.FTop + other.FHeight);
  return {left, top, right - left, bottom - top};
}

TGifDisposal TGifFrame::Disposal() const {
  switch (FDisposal) {
    case 2: return TGifDisposal::RestoreBackground;
    case 3: return TGifDisposal::RestorePrevious;
    case 1: return TGifDisposal::Keep;
    case 0: return TGifDisposal::Unspecified;
    default: return TGifDisposal::Keep;  // 4-7 are undefined in GIF89a
  }
}

TGifRect TGifPicture::ComposedRegion() const {
  TGifRect region;
  const TGifRect screen = Screen();
  // Clipping comes before uniting, so a frame wholly off the screen cannot stretch the region.
  for (const TGifFrame& frame : FFrames) region = region.Unite(frame.FRect.Intersect(screen));
  return region;
}
