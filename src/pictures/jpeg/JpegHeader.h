#pragma once
// What the frame header of a JPEG says, as read at load.

#include <cstdint>

struct JpegHeader {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  bool Grey = false;         // one component; decoded to grey RGB
  bool Progressive = false;  // SOF2: every scan is absorbed before any row
};
