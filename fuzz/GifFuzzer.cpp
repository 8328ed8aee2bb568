// Drives the GIF reader, then composes every frame in order (twice, so the
// start of a second pass is drawn too) and takes a few steps of the
// animation's timing. The decode budget is smaller than the program's, so a
// picture that would legitimately take up to that budget does not trip the
// fuzzer's own memory limit, and a picture near the budget (a canvas of
// millions of pixels drawn twice) does not slow every run; the limit checks
// themselves are the same code.

#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifCanvas.h"
#include "pictures/gif/TGifSchedule.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
  TGifCanvas canvas(picture);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < picture.FFrames.size(); ++i) canvas.DrawFrame(i);
  }
  (void)canvas.PixelAt(-1, -1);
  (void)canvas.PixelAt(picture.FWidth / 2, picture.FHeight / 2);

  TGifSchedule schedule = TGifSchedule::For(picture);
  if (!schedule.Start()) return 0;
  for (int step = 0; step < ScheduleSteps; ++step) {
    const auto next = schedule.AfterDraw(std::chrono::milliseconds(step * 7));
    if (!next) break;
    if (next->FNextFrame >= picture.FFrames.size()) __builtin_trap();
  }
  return 0;
}
