#pragma once
// What the pane tests share: loading a picture object from reply bytes, a
// pane on a page of a known background colour, grabbing what it shows, and
// running deliveries until something holds (bounded).

#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"
#include "platform/Delivery.h"
#include "platform/TImage.h"
#include "platform/TMemoryStream.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pane_test {

inline const QColor Background(10, 120, 200);
inline constexpr std::chrono::seconds Bound{5};

template <class TReader>
std::unique_ptr<TReader> Load(const std::string& bytes, std::unique_ptr<TReader> reader = std::make_unique<TReader>()) {
  TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  stream.SetPosition(0);
  reader->LoadFromStream(stream);
  return reader;
}

// A page with its own background and the pane filling it.
struct TPage {
  QWidget Page;
  TImage* Pane;
  explicit TPage(QSize size) : Pane(new TImage(&Page)) {
    QPalette palette = Page.palette();
    palette.setColor(QPalette::Window, Background);
    Page.setPalette(palette);
    Page.setAutoFillBackground(true);
    Page.resize(size);
    Pane->resize(size);
  }
};

// What the pane shows, painted now.
inline QImage Grab(QWidget& pane) { return pane.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline bool DeliverUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    RunQueuedCalls();
    QCoreApplication::processEvents();
  }
  return true;
}

// Whether the pane's picture has nothing left to decode: a PNG or JPEG
// decodes the part the pane shows on a thread of its own, from its first
// paint on.
inline bool DecodeEnded(const TGraphic* graphic) {
  if (const auto* png = dynamic_cast<const TPNGObject*>(graphic)) return png->Decoded();
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic)) return jpeg->Decoded();
  return true;
}

// What the pane shows once the decode its paint starts has ended (bounded).
inline QImage GrabDecoded(TImage& pane) {
  Grab(pane);
  DeliverUntil([&] { return DecodeEnded(pane.Picture().Graphic()); });
  return Grab(pane);
}

}  // namespace pane_test
