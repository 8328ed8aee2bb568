#pragma once
// The PNG reader: takes the whole file as bytes and returns the decoded
// picture, or throws an EPngError (PngErrors.h). It follows the PNG
// standard (ISO/IEC 15948) through libpng, with these particulars:
// - all 8 signature bytes are required, the first chunk must be IHDR, width
//   and height are at most PngLimits::MaxDimension, interlace 0 or Adam7;
// - every chunk's CRC is checked, ancillary ones too; an unknown critical
//   chunk fails, unknown ancillary chunks are skipped, cHRM is ignored;
// - reading stops at IEND, bytes after it are ignored; no IDAT, or data that
//   ends before IEND, fails;
// - a gAMA chunk is applied for a display gamma of PngLimits::DisplayGamma,
//   and only then is any gamma correction done;
// - tRNS and alpha channels become per-pixel alpha, 16-bit samples are
//   scaled to 8, and every colour type is expanded to ARGB (TPngPicture.h).
// The window's picture object calls it at load; tests, benchmarks and
// fuzzers call it directly.

#include "pictures/png/TPngPicture.h"

#include <cstdint>
#include <span>

TPngPicture ReadPng(std::span<const std::uint8_t> file);
