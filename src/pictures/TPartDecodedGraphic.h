#pragma once
// What the PNG and JPEG picture objects share: both read only a header at
// load, and from the first paint on the pane's copy decodes only the part the
// pane can show (TPartDecode), on a thread of its own, and draws the rows as
// they are finished; a larger pane decodes a larger part. A failure of that
// decode is raised from the next paint, once, after the rows decoded before
// it have been drawn.
//
// A reader of that kind is a decoder and nothing more: a struct that names its
// loaded form (`TSource`, which shares the reply buffer's block, never copies
// it), how the rows are given (`Kind`), and three functions:
//   static TSource Load(TSharedBytes bytes);           // raises on failure
//   static QSize Size(const TSource& source);          // the natural size
//   static void DecodePart(const TSource&, TRowSink&); // on the decode thread
// and its picture object is `class TXImage final : public
// TPartDecodedPicture<TXImage, TXDecoder> {};`.
//
// The pane's copy (Clone) shares the loaded source and copies any part
// already decoded.

#include "pictures/StreamBytes.h"
#include "pictures/TPartDecode.h"
#include "platform/TGraphic.h"

#include <QSize>

#include <memory>
#include <optional>

class TPartDecodedGraphic : public TGraphic {
public:
  int Width() const override { return FSize.width(); }
  int Height() const override { return FSize.height(); }
  void Draw(QPainter& painter, const QPoint& origin) override;
  QImage WholePicture() const override;

  // For tests: whether the decode of the part asked for has ended (also
  // after a failure).
  bool Decoded() const { return FPart && FPart->Finished(); }
  // The part decoded or being decoded (empty before the first paint).
  QSize DecodedPart() const { return FPart ? FPart->Part() : QSize(); }

protected:
  explicit TPartDecodedGraphic(TPartDecode::TKind kind) : FKind(kind) {}

  // A new load forgets the old picture, its part included.
  void Forget();
  void Loaded(QSize size) { FSize = size; }
  // Hands `copy` (whose source is already set) the size and the finished part.
  void CopyShownInto(TPartDecodedGraphic& copy) const;

private:
  // A decode of the loaded picture's part that keeps what it needs alive.
  virtual TPartDecode::TDecodePart PartDecoder() const = 0;
  virtual bool HasSource() const = 0;
  std::unique_ptr<TPartDecode> MakePartDecode();

  const TPartDecode::TKind FKind;
  QSize FSize;
  std::unique_ptr<TPartDecode> FPart;  // made by the first paint
};

template <class TSelf, class TDecoder>
class TPartDecodedPicture : public TPartDecodedGraphic {
public:
  using TSource = typename TDecoder::TSource;

  TPartDecodedPicture() : TPartDecodedGraphic(TDecoder::Kind) {}

  void LoadFromStream(TMemoryStream& stream) final {
    Forget();
    FSource.reset();
    FSource = TDecoder::Load(ShareRemainingBytes(stream));
    Loaded(TDecoder::Size(*FSource));
  }

  std::unique_ptr<TGraphic> Clone() const final {
    auto copy = std::make_unique<TSelf>();
    TPartDecodedPicture& base = *copy;
    base.FSource = FSource;  // shares the bytes
    CopyShownInto(base);
    return copy;
  }

  // For tests: the loaded form and the bytes it shares.
  const std::optional<TSource>& Source() const { return FSource; }

private:
  TPartDecode::TDecodePart PartDecoder() const final {
    return [source = *FSource](TRowSink& sink) { TDecoder::DecodePart(source, sink); };
  }
  bool HasSource() const final { return FSource.has_value(); }

  std::optional<TSource> FSource;
};
