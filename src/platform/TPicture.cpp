#include "platform/TPicture.h"

void TPicture::Assign(const TGraphic* graphic) {
  std::unique_ptr<TGraphic> copy = graphic ? graphic->Clone() : nullptr;
  FGraphic.reset();  // the old one goes before the new one is installed
  FGraphic = std::move(copy);
  if (FChanged) FChanged();
}
