#pragma once
// Which first bytes make a reply a picture: the one table of signatures.
// The reply presentation picks the reader by it, and a save of the reply
// takes its file name ending from it, so the two can never disagree.
//
// The signatures are compared byte for byte (so "gif" in lower case is
// text), tried in the table's order; no two can both match, since their
// first bytes differ. A JPEG counts only in its JFIF form, whose first marker
// is APP0 (FF E0): an Exif JPEG (FF E1) is shown as text.

#include "platform/TGraphic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

struct TPictureKind {
  std::string_view Signature;
  // The ending a file of this kind is given, and every ending a name of this
  // kind may already carry (the first is Extension itself).
  std::string_view Extension;
  std::span<const std::string_view> Endings;
  // An empty picture object of the kind's reader.
  std::unique_ptr<TGraphic> (*CreateReader)();

  // Whether `firstBytes` begin with the signature; missing bytes match nothing.
  bool Matches(std::span<const std::uint8_t> firstBytes) const;
};

extern const std::array<TPictureKind, 3> PictureKinds;

// The kind whose signature `bytes` begin with, or null.
const TPictureKind* PictureKindOf(std::span<const std::uint8_t> bytes);
