#pragma once
// The picture container of a pane: holds at most one picture and owns it.
// Assigning makes the container's own copy, then releases the old picture,
// then tells the owner to repaint; assigning nothing releases it. A held
// picture that changes by itself (an animation) calls the same callback.

#include "platform/TGraphic.h"

#include <functional>
#include <memory>

class TPicture {
public:
  explicit TPicture(std::function<void()> changed) : FChanged(std::move(changed)) {}

  void Assign(const TGraphic* graphic);
  TGraphic* Graphic() const { return FGraphic.get(); }

private:
  std::unique_ptr<TGraphic> FGraphic;
  std::function<void()> FChanged;
};
