#pragma once
// The GIF reader: bytes in, a TGifPicture out, or a failure (GifErrors.h).
// The reply presentation calls it with a reply that starts with "GIF"; the
// whole picture, every frame's LZW data included, is decoded here at once.
//
// What it accepts (GIF87a and GIF89a):
// - a 6-byte header whose first three bytes are "GIF" in any case; the
//   version is not looked at;
// - the 7-byte logical screen descriptor and, when bit 7 of its packed byte is
//   set, a global colour table of 2^(n+1) entries;
// - then blocks: zero bytes between blocks are skipped; 0x21 starts an
//   extension and 0x2C a frame, read together with the extensions before it;
//   0x3B, the end of the data, or any other byte ends the picture without
//   failure, so a missing or wrong trailer is passed over and bytes after the
//   trailer are ignored.
// It fails when the header, the screen descriptor, a colour table or a block
// is cut short (EGifCutShort), when a frame's LZW data cannot be decoded
// (EGifLzwUndecodable, see GifLzwDecoder.h), when the header is not "GIF"
// (EGifMalformed), and when the decoded picture would exceed
// GifLimits::MaxDecodedBytes (EGifTooLarge). A picture may have no frames.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pictures/gif/GifLimits.h"
#include "pictures/gif/TGifPicture.h"

TGifPicture ReadGif(std::span<const std::uint8_t> bytes);

// The same with a smaller budget, for tests of the limit.
TGifPicture ReadGif(std::span<const std::uint8_t> bytes, std::size_t maxDecodedBytes);
