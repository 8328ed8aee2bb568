/*
 * Finds a picture's kind by comparing its first bytes with the rows of one table, which also carry
 * the file endings and a function that makes the matching reader.
 */
#include "pictures/PictureKinds.h"

#include "pictures/TGIFImage.h"
#include "pictures/TJPEGImage.h"
#include "pictures/TPNGObject.h"

#include <algorithm>

namespace {

template <class TReader>
std::unique_ptr<TGraphic> CreateReader() {
  return std::make_unique<TReader>();
}

// The table's views and spans point into these arrays, so they must live as long as it does.
constexpr std::string_view GifEndings[] = {"gif"};
// JFIF's own ending and the ones image programs write (ISO/IEC 10918-5 names the format).
constexpr std::string_view JpegEndings[] = {"jpg", "jpeg", "jpe", "jfif"};
constexpr std::string_view PngEndings[] = {"png"};

}  // namespace

const std::array<TPictureKind, 3> PictureKinds = {{
    {std::string_view("GIF", 3), GifEndings[0], GifEndings, &CreateReader<TGIFImage>},
    {std::string_view("\xFF\xD8\xFF\xE0", 4), JpegEndings[0], JpegEndings, &CreateReader<TJPEGImage>},
    {std::string_view("\x89PNG", 4), PngEndings[0], PngEndings, &CreateReader<TPNGObject>},
}};

bool TPictureKind::Matches(std::span<const std::uint8_t> firstBytes) const {
  // The size check keeps std::equal from reading past short input. The cast matters where char is
  // signed: '\xFF' is then -1 and would not equal the byte 255.
  return firstBytes.size() >= Signature.size() &&
         std::equal(Signature.begin(), Signature.end(), firstBytes.begin(),
                    [](char wanted, std::uint8_t got) { return static_cast<std::uint8_t>(wanted) == got; });
}

const TPictureKind* PictureKindOf(std::span<const std::uint8_t> bytes) {
  for (const TPictureKind& kind : PictureKinds)
    if (kind.Matches(bytes)) return &kind;
  return nullptr;
}
