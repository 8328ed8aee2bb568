/*
 * Pairs a PNG source with a part decode that is built on demand and dropped at each load; without
 * a source the size is 0 by 0 and painting does nothing.
 */
#include "pictures/TPNGObject.h"

#include "pictures/StreamBytes.h"

#include <QPainter>

void TPNGObject::LoadFromStream(TMemoryStream& stream) {
  FPart.reset();
  FSource = LoadPng(ShareRemainingBytes(stream));
}

int TPNGObject::Width() const { return FSource ? static_cast<int>(FSource->Width()) : 0; }
int TPNGObject::Height() const { return FSource ? static_cast<int>(FSource->Height()) : 0; }

std::unique_ptr<TPartDecode> TPNGObject::MakePartDecode() {
  // Rows a failed decode never reached keep what they held: transparent zeros, or pixels shown
  // from an earlier, smaller part.
  const TPartDecode::TKind kind{.PremultiplyRows = true, .BlackenAfterFailure = false};
  return std::make_unique<TPartDecode>(
      QSize(Width(), Height()), kind, [source = *FSource](TRowSink& sink) { DecodePngPart(source, sink); },
      [this] { Changed(); });
}

void TPNGObject::Draw(QPainter& painter, const QPoint& origin) {
  if (!FSource) return;
  if (!FPart) FPart = MakePartDecode();
  FPart->Draw(painter, origin);
}

std::unique_ptr<TGraphic> TPNGObject::Clone() const {
  auto copy = std::make_unique<TPNGObject>();
  copy->FSource = FSource;  // shares the bytes
  if (FPart && FPart->Finished()) {
    copy->FPart = copy->MakePartDecode();
    copy->FPart->CopyFinished(*FPart);
  }
  return copy;
}
