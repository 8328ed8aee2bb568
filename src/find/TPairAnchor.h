#pragma once
// Where a search looks first: two bytes of the needle, at fixed distances
// from the start of one of its characters, chosen as the rarest pair the
// byte frequencies allow, so that in any script only a few places pass
// and are decoded. This is the "packed pair" of the Rust memchr crate's
// memmem (two bytes checked in one vector compare each), widened for the
// needle's several byte forms: where case is ignored, or a character also
// has a Windows-1252 byte, the anchor holds the few (first, second) byte
// pairs its forms can put there, all checked at once, in the manner of
// Hyperscan's Teddy (one bucket bit per pair, looked up by nibble).
//
// A character whose forms differ in length (ü is C3 BC or FC) may hold both
// bytes of a pair within itself; a pair that reaches a later character needs
// every character from the first byte's up to the second's to have forms of
// one length, so that the two bytes' distance is fixed.

#include "find/ByteFrequency.h"
#include "find/TShownTextNeedle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TPairAnchor {
public:
  static constexpr std::size_t MaxPairs = 8;  // one bucket bit each
  struct TPair {
    unsigned char First, Second;
    bool operator==(const TPair&) const = default;
  };

  TPairAnchor(const TShownTextNeedle& needle, const TByteFrequency& frequency);

  // Characters of the needle before the one the anchor starts at, and the
  // fewest and most bytes they can take.
  std::size_t Character() const { return FCharacter; }
  std::size_t MinBytesBefore() const { return FMinBytesBefore; }
  std::size_t MaxBytesBefore() const { return FMaxBytesBefore; }
  // The two bytes' distances from that character's start; equal when the
  // needle leaves only one byte to check (a one-byte character alone).
  std::size_t FirstOffset() const { return FFirstOffset; }
  std::size_t SecondOffset() const { return FSecondOffset; }
  const std::vector<TPair>& Pairs() const { return FPairs; }

  // Set when the pairs are every byte x with (x | mask) == value at the
  // first offset, with every such byte at the second: one compare each,
  // with a case bit (0x20 in ASCII, and between many other cased letters'
  // bytes) folded in.
  struct TMasked {
    unsigned char FirstValue, FirstMask, SecondValue, SecondMask;
  };
  bool IsMasked() const { return FMasked; }
  const TMasked& Masked() const { return FMaskedPair; }
  // For each byte value, the bits of the pairs whose first (second) byte it is.
  const std::array<std::uint8_t, 256>& FirstBuckets() const { return FFirstBuckets; }
  const std::array<std::uint8_t, 256>& SecondBuckets() const { return FSecondBuckets; }

  // Whether a place that passes is a match by itself, every match being one
  // ASCII character or two (so a count need not decode: it counts bits).
  bool PassIsMatch() const { return FPassIsMatch; }

private:
  std::size_t FCharacter = 0, FMinBytesBefore = 0, FMaxBytesBefore = 0;
  std::size_t FFirstOffset = 0, FSecondOffset = 0;
  std::vector<TPair> FPairs;
  bool FMasked = false;
  TMasked FMaskedPair{};
  std::array<std::uint8_t, 256> FFirstBuckets{}, FSecondBuckets{};
  bool FPassIsMatch = false;
};
