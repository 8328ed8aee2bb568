#pragma once
// The variable-length-code LZW of GIF89a appendix F, decoded into a frame's
// index buffer.
//
// Rules for damaged data, chosen so that what a browser would still show
// loads, and what has no meaning fails:
// - a minimum code size above 11 fails (codes would need more than 12 bits);
// - a code beyond the next free table entry fails, as does a first code
//   after a clear that is not a plain colour index;
// - a missing leading clear code is accepted (the table starts fresh anyway);
// - a missing end code is accepted: the data simply ends;
// - pixels beyond the rectangle are dropped, and decoding stops once the
//   rectangle is full, so nothing after that point is looked at;
// - missing pixels are reported through the count returned; the caller
//   leaves them undrawn.
// Once the table is full (4096 entries) codes stay 12 bits wide and nothing
// more is added until a clear code: the "deferred clear" that encoders use.

#include <cstddef>
#include <cstdint>
#include <span>

// Decodes `data` (the image's sub-blocks joined, without their length bytes)
// into `pixels`, in the order the pixels arrive. Returns how many pixels were
// written. Throws EGifLzwUndecodable.
std::size_t DecodeGifLzw(int minimumCodeSize, std::span<const std::uint8_t> data,
                         std::span<std::uint8_t> pixels);
