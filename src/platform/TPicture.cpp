#include "platform/TPicture.h"

void TPicture::Assign(const TGraphic* graphic) {
  std::unique_ptr<TGraphic> copy = graphic ? graphic->Clone() : nullptr;
  // The old one goes before the new one is installed. reset() clears the
  // held pointer before the old picture's destructor runs, so whatever runs
  // while it stops an animation (queued calls) finds no picture to paint.
  FGraphic.reset();
  FGraphic = std::move(copy);
  if (FGraphic) FGraphic->SetOnChange(FChanged);
  if (FChanged) FChanged();
}
