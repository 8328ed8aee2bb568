#pragma once
// Decoded JPEG rows: 24-bit colour, bytes R G B per pixel, each row padded to
// a multiple of 4 bytes. That is the layout QImage::Format_RGB888 expects, so
// the window can wrap it without copying:
//   QImage(pixels.Data(), pixels.Width(), pixels.Height(), pixels.RowStride(),
//          QImage::Format_RGB888)
// An empty TJpegPixels (no rows) means there is nothing to draw.

#include <cstddef>
#include <cstdint>
#include <memory>

class TJpegPixels {
public:
  TJpegPixels() = default;
  // Rows start uninitialised: the decoder writes every one of them, or
  // blackens those it could not decode (BlackenRowsFrom).
  TJpegPixels(std::uint32_t width, std::uint32_t height);

  std::uint32_t Width() const { return FWidth; }
  std::uint32_t Height() const { return FHeight; }
  std::size_t RowStride() const { return FRowStride; }
  bool Empty() const { return FHeight == 0; }

  const std::uint8_t* Data() const { return FData.get(); }
  std::uint8_t* Row(std::uint32_t y) { return FData.get() + y * FRowStride; }
  const std::uint8_t* Row(std::uint32_t y) const { return FData.get() + y * FRowStride; }

  // Makes rows from `firstRow` to the bottom black (after a decoding error,
  // rows libjpeg had not finished may hold anything).
  void BlackenRowsFrom(std::uint32_t firstRow);

  static std::size_t RowStrideFor(std::uint32_t width);

private:
  std::uint32_t FWidth = 0;
  std::uint32_t FHeight = 0;
  std::size_t FRowStride = 0;
  std::unique_ptr<std::uint8_t[]> FData;
};
