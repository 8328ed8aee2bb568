#pragma once
// The PNG reader. It follows the PNG standard (ISO/IEC 15948) through
// libpng, with these particulars:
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
// Failures are EPngError and its kinds (PngErrors.h).
//
// Two ways in:
// - ReadPng decodes a whole file at once (tests, benchmarks, fuzzers).
// - The picture pane reads a PNG in two steps: LoadPng, at load, keeps the
//   bytes in a shared buffer (the reply's own block), reads the header and
//   walks every chunk to IEND checking lengths and the CRC of every chunk
//   but IDAT, without inflating anything; then DecodePngPart, on a thread of
//   its own, inflates only the rows and columns the pane can show (an
//   interlaced picture is inflated whole, since its last pass comes last,
//   but only the visible part is kept). Damage inside the compressed data
//   can only be found there, so it surfaces as a failure of that decode, not
//   of the load; and so does a bad CRC on an IDAT chunk, checked as the
//   decode reads the chunk. The image data is nearly all of a large PNG, so
//   checking its CRCs at load would hold the window for time that grows
//   with the reply (some 130 ms for 190 MiB); the other chunks are small
//   and hold everything the load decides on, so theirs stay at load.

#include "pictures/TRowSink.h"
#include "pictures/png/TPngPicture.h"
#include "pictures/png/TPngSource.h"

#include <cstdint>
#include <span>

TPngPicture ReadPng(std::span<const std::uint8_t> file);

// The first keeps `file`'s block; the second copies the span.
TPngSource LoadPng(TSharedBytes file);
TPngSource LoadPng(std::span<const std::uint8_t> file);

// Decodes the sink's part (at most the picture's size) and reports finished
// rows as it goes. When the part is the whole picture it reads on to IEND, as
// ReadPng does. Throws an EPngError after the rows finished before it were
// reported; returns early, without a failure, once the sink asks to stop.
void DecodePngPart(const TPngSource& source, TRowSink& sink);
