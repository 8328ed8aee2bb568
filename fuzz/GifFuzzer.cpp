// Drives the GIF reader, then plays the animation's frames as its timing
// orders them (a few passes, so restarts are drawn too) into two canvases:
// one that sees the whole screen, one that sees a corner and grows to the
// whole screen at the end, which must then hold the same pixels. The decode budget is smaller than the program's, so a
// picture that would legitimately take up to that budget does not trip the
// fuzzer's own memory limit, and a picture near the budget (a canvas of
// millions of pixels drawn twice) does not slow every run; the limit checks
// themselves are the same code.

#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifCanvas.h"
#include "pictures/gif/TGifSchedule.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace {
constexpr std::size_t FuzzDecodeBudget = std::size_t{16} << 20;
constexpr int ScheduleSteps = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TGifPicture picture;
  try {
    picture = ReadGif(std::span<const std::uint8_t>(data, size), FuzzDecodeBudget);
  } catch (const Exception&) {
    return 0;
  }
  const TGifRect region = picture.ComposedRegion();
  TGifCanvas whole(picture);
  TGifCanvas grown(picture, {region.FLeft, region.FTop, region.FWidth / 2, region.FHeight / 2});
  (void)whole.PixelAt(-1, -1);

  TGifSchedule schedule = TGifSchedule::For(picture);
  std::optional<std::size_t> frame = schedule.Start();
  const std::size_t steps = std::min<std::size_t>(ScheduleSteps, 2 * picture.FFrames.size() + 2);
  for (std::size_t step = 0; frame && step < steps; ++step) {
    if (*frame >= picture.FFrames.size()) __builtin_trap();
    whole.DrawFrame(*frame);
    grown.DrawFrame(*frame);
    const std::optional<TGifStep> next = schedule.AfterDraw(std::chrono::milliseconds(step * 7));
    frame = next ? std::optional<std::size_t>(next->FNextFrame) : std::nullopt;
  }
  grown.Cover(picture.Screen());
  if (!(grown.Region() == whole.Region())) __builtin_trap();
  if (!std::equal(grown.Pixels().begin(), grown.Pixels().end(), whole.Pixels().begin(), whole.Pixels().end()))
    __builtin_trap();
  return 0;
}
