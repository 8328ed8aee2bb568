#pragma once
// What the picture pane keeps of a PNG it has loaded (LoadPng, PngReader.h):
// the file's bytes, shared by the loaded object and the pane's copy, and the
// picture's size from IHDR. The pane decodes from these bytes (DecodePngPart).

#include "platform/TSharedBytes.h"

#include <cstdint>
#include <utility>

class TPngSource {
public:
  TPngSource(TSharedBytes bytes, std::uint32_t width, std::uint32_t height)
      : FBytes(std::move(bytes)), FWidth(width), FHeight(height) {}

  const TSharedBytes& Bytes() const { return FBytes; }
  std::uint32_t Width() const { return FWidth; }
  std::uint32_t Height() const { return FHeight; }

private:
  TSharedBytes FBytes;
  std::uint32_t FWidth;
  std::uint32_t FHeight;
};

