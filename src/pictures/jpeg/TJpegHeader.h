#pragma once
// What the frame header of a JPEG says, as read at load.

#include <cstdint>

struct TJpegHeader {
  std::uint32_t FWidth = 0;
  std::uint32_t FHeight = 0;
  bool FGrey = false;         // one component; decoded to grey RGB
  bool FProgressive = false;  // SOF2: every scan is absorbed before any row
};
