#include "pictures/gif/TGifCanvas.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t Transparent = 0;

// The first pixel of a display row that the LZW data did not reach, for each
// row of the frame. Data normally covers the whole frame, so this is only
// worked out for a short frame.
std::vector<int> DecodedWidthPerRow(const TGifFrame& frame) {
  const std::size_t width = std::size_t(frame.FRect.FWidth);
  const int height = frame.FRect.FHeight;
  std::vector<int> widths(std::size_t(height), 0);
  static constexpr int Start[] = {0, 4, 2, 1};
  static constexpr int Step[] = {8, 8, 4, 2};
  std::size_t streamRow = 0;
  auto fill = [&](int row) {
    const std::size_t first = streamRow * width;
    const std::size_t done = frame.FDecodedPixels > first ? frame.FDecodedPixels - first : 0;
    widths[std::size_t(row)] = int(std::min(done, width));
    ++streamRow;
  };
  if (frame.FInterlaced) {
    for (int pass = 0; pass < 4; ++pass)
      for (int row = Start[pass]; row < height; row += Step[pass]) fill(row);
  } else {
    for (int row = 0; row < height; ++row) fill(row);
  }
  return widths;
}

}  // namespace

TGifCanvas::TGifCanvas(const TGifPicture& picture) : TGifCanvas(picture, picture.Screen()) {}

TGifCanvas::TGifCanvas(const TGifPicture& picture, const TGifRect& viewport)
    : FPicture(picture), FViewport(viewport), FRegion(picture.ComposedRegion().Intersect(viewport)),
      FPixels(FRegion.Area(), Transparent) {}

std::uint32_t TGifCanvas::PixelAt(int x, int y) const {
  if (x < FRegion.FLeft || y < FRegion.FTop || x >= FRegion.FLeft + FRegion.FWidth ||
      y >= FRegion.FTop + FRegion.FHeight)
    return Transparent;
  return FPixels[std::size_t(y - FRegion.FTop) * std::size_t(FRegion.FWidth) + std::size_t(x - FRegion.FLeft)];
}

void TGifCanvas::ClearRect(const TGifRect& rect) {
  for (int y = rect.FTop; y < rect.FTop + rect.FHeight; ++y) {
    std::uint32_t* row = &FPixels[std::size_t(y - FRegion.FTop) * std::size_t(FRegion.FWidth) +
                                  std::size_t(rect.FLeft - FRegion.FLeft)];
    std::fill(row, row + rect.FWidth, Transparent);
  }
}

void TGifCanvas::SaveRect(const TGifRect& rect) {
  FSavedRect = rect;
  FSavedPixels.resize(rect.Area());
  for (int y = 0; y < rect.FHeight; ++y)
    std::memcpy(&FSavedPixels[std::size_t(y) * std::size_t(rect.FWidth)],
                &FPixels[std::size_t(rect.FTop - FRegion.FTop + y) * std::size_t(FRegion.FWidth) +
                         std::size_t(rect.FLeft - FRegion.FLeft)],
                std::size_t(rect.FWidth) * sizeof(std::uint32_t));
}

void TGifCanvas::RestoreSavedRect() {
  const TGifRect& rect = FSavedRect;
  for (int y = 0; y < rect.FHeight; ++y)
    std::memcpy(&FPixels[std::size_t(rect.FTop - FRegion.FTop + y) * std::size_t(FRegion.FWidth) +
                         std::size_t(rect.FLeft - FRegion.FLeft)],
                &FSavedPixels[std::size_t(y) * std::size_t(rect.FWidth)],
                std::size_t(rect.FWidth) * sizeof(std::uint32_t));
}

TGifRect TGifCanvas::Dispose(const TGifFrame& frame) {
  switch (frame.Disposal()) {
    case TGifDisposal::RestoreBackground: {
      const TGifRect rect = frame.FRect.Intersect(FRegion);
      ClearRect(rect);
      return rect;
    }
    case TGifDisposal::RestorePrevious:
      // The frame saved what was under it when it was drawn.
      RestoreSavedRect();
      return FSavedRect;
    case TGifDisposal::Unspecified:
    case TGifDisposal::Keep: break;
  }
  return {};
}

TGifRect TGifCanvas::DrawFrame(std::size_t index) {
  RecordInHistory(index);
  return Compose(index);
}

void TGifCanvas::RecordInHistory(std::size_t index) {
  if (index == 0) {
    FHistory.clear();
    FSettledEnd = 0;
  } else if (FHaveDrawn && index != FLastDrawn + 1) {
    // Once the history holds a whole loop, every later pass starts from the
    // state that loop left, so the pass that just ended is dropped. The
    // history holds one as soon as it holds the frame the pass restarts at:
    // a first pass cut short before that frame (by a frame without pixels)
    // does not, and the second pass is kept as well.
    if (FSettledEnd != 0)
      FHistory.resize(FSettledEnd);
    else if (std::find(FHistory.begin(), FHistory.end(), index) != FHistory.end())
      FSettledEnd = FHistory.size();
  }
  FHistory.push_back(index);
}

TGifRect TGifCanvas::Compose(std::size_t index) {
  const TGifFrame& frame = FPicture.FFrames.at(index);
  TGifRect changed;
  if (index == 0) {
    // Only what frames drew can be other than transparent.
    ClearRect(FDrawnBounds);
    changed = FDrawnBounds;
    FDrawnBounds = {};
  } else if (FHaveDrawn) {
    changed = Dispose(FPicture.FFrames[FLastDrawn]);
  }
  FHaveDrawn = true;
  FLastDrawn = index;

  const TGifRect visible = frame.FRect.Intersect(FRegion);
  if (frame.Disposal() == TGifDisposal::RestorePrevious) SaveRect(visible);
  if (visible.Empty() || !frame.FColorTable) return changed;
  Paint(frame, visible);
  FDrawnBounds = FDrawnBounds.Unite(visible);
  return changed.Unite(visible);
}

void TGifCanvas::Paint(const TGifFrame& frame, const TGifRect& visible) {
  // One lookup per index: the colour, or 0 (transparent) for "not drawn".
  // Table colours are always opaque, so 0 cannot be a real colour.
  std::array<std::uint32_t, 256> colors{};
  const TGifColorTable& table = *frame.FColorTable;
  std::copy_n(table.begin(), std::min<std::size_t>(table.size(), colors.size()), colors.begin());
  if (frame.FHasTransparency) colors[frame.FTransparentIndex] = Transparent;

  const std::size_t frameWidth = std::size_t(frame.FRect.FWidth);
  const bool complete = frame.FDecodedPixels == frame.FRect.Area();
  const std::vector<int> decodedWidths = complete ? std::vector<int>{} : DecodedWidthPerRow(frame);
  const int skipX = visible.FLeft - frame.FRect.FLeft;
  for (int y = visible.FTop; y < visible.FTop + visible.FHeight; ++y) {
    const int frameRow = y - frame.FRect.FTop;
    int rowEnd = visible.FWidth;
    if (!complete) rowEnd = std::clamp(decodedWidths[std::size_t(frameRow)] - skipX, 0, visible.FWidth);
    const std::uint8_t* src = &frame.FIndices[std::size_t(frameRow) * frameWidth + std::size_t(skipX)];
    std::uint32_t* dst = &FPixels[std::size_t(y - FRegion.FTop) * std::size_t(FRegion.FWidth) +
                                  std::size_t(visible.FLeft - FRegion.FLeft)];
    for (int x = 0; x < rowEnd; ++x) {
      const std::uint32_t color = colors[src[x]];
      if (color != Transparent) dst[x] = color;
    }
  }
}

bool TGifCanvas::Cover(const TGifRect& viewport) {
  const TGifRect wanted = FViewport.Unite(viewport);
  if (wanted == FViewport) return false;
  FViewport = wanted;
  const TGifRect region = FPicture.ComposedRegion().Intersect(FViewport);
  if (region == FRegion) return false;
  FRegion = region;
  FPixels.assign(FRegion.Area(), Transparent);
  FHaveDrawn = false;
  FLastDrawn = 0;
  FDrawnBounds = {};
  FSavedRect = {};
  FSavedPixels.clear();
  for (const std::size_t index : FHistory) Compose(index);
  return true;
}
