// The JPEG reader: header at load, full decode later, libjpeg's errors as
// "JPEG エラー #<code>", warnings passed over.

#include "JpegFixtureEncoder.h"

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/JpegErrors.h"
#include "pictures/jpeg/TJpegSource.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace jpeg_fixture;

std::string ExpectedMessage(int code) { return "JPEG エラー #" + std::to_string(code); }

// libjpeg's plain decode to RGB rows, for files the test knows are sound.
std::vector<Bytes> PlainDecode(const Bytes& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<Bytes> rows(info.output_height, Bytes(info.output_width * 3));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows[info.output_scanline].data();
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rows;
}

Bytes RowOf(const TJpegPixels& pixels, std::uint32_t y) {
  return Bytes(pixels.Row(y), pixels.Row(y) + pixels.Width() * 3);
}

struct HeaderCase {
  const char* Why;
  Recipe Picture;
  TJpegHeader Wanted;
};

TEST(JpegReader, LoadReadsTheHeader) {
  const std::vector<HeaderCase> cases = {
      {"baseline colour", {.Width = 40, .Height = 24}, {40, 24, false, false}},
      {"baseline grey", {.Width = 17, .Height = 9, .Components = 1}, {17, 9, true, false}},
      {"progressive colour", {.Width = 33, .Height = 65, .Progressive = true}, {33, 65, false, true}},
      {"progressive grey", {.Width = 8, .Height = 8, .Components = 1, .Progressive = true}, {8, 8, true, true}},
      {"CMYK counts as colour", {.Width = 16, .Height = 16, .Components = 4}, {16, 16, false, false}},
  };
  for (const HeaderCase& c : cases) {
    const TJpegHeader got = LoadJpeg(Encode(c.Picture)).Header();
    EXPECT_TRUE(got.FWidth == c.Wanted.FWidth && got.FHeight == c.Wanted.FHeight && got.FGrey == c.Wanted.FGrey &&
                got.FProgressive == c.Wanted.FProgressive)
        << c.Why << "\n  wanted: " << c.Wanted.FWidth << "x" << c.Wanted.FHeight << " grey=" << c.Wanted.FGrey
        << " progressive=" << c.Wanted.FProgressive << "\n  got: " << got.FWidth << "x" << got.FHeight
        << " grey=" << got.FGrey << " progressive=" << got.FProgressive;
  }
}

TEST(JpegReader, CopiesShareTheCompressedBytes) {
  const Bytes file = Encode({});
  const TJpegSource loaded = LoadJpeg(file);
  const TJpegSource copy = loaded;
  EXPECT_EQ(loaded.Bytes().Block(), copy.Bytes().Block());
  EXPECT_EQ(Bytes(copy.Bytes().Span().begin(), copy.Bytes().Span().end()), file);
}

struct LoadFailureCase {
  const char* Why;
  Bytes File;
  int WantedCode;
};

TEST(JpegReader, LoadFailsWhenTheHeaderCannotBeReadToTheFirstScan) {
  const Bytes good = Encode({});
  const std::size_t firstScan = FindMarkers(good, 0xDA).at(0);
  const std::vector<LoadFailureCase> cases = {
      {"no bytes at all", {}, JERR_INPUT_EMPTY},
      {"not a JPEG", {'<', 'h', 't', 'm', 'l', '>'}, JERR_NO_SOI},
      {"SOI then EOI: tables only, no image", {0xFF, 0xD8, 0xFF, 0xD9}, JERR_NO_IMAGE},
      {"cut short after the frame header, before the first scan",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(firstScan)), JERR_SOF_NO_SOS},
  };
  for (const LoadFailureCase& c : cases) {
    try {
      LoadJpeg(c.File);
      ADD_FAILURE() << c.Why << ": loaded";
    } catch (const EJpegLibraryError& e) {
      EXPECT_EQ(e.MessageCode(), c.WantedCode) << c.Why;
      EXPECT_EQ(e.Message(), ExpectedMessage(c.WantedCode)) << c.Why;
    }
  }
}

// A 65500 x 65500 frame header would need 12 GiB of rows at the first paint.
TEST(JpegReader, LoadRefusesAPictureTooLargeToDecode) {
  Bytes file = Encode({.Width = 16, .Height = 16});
  const std::size_t sof = FindMarkers(file, 0xC0).at(0);
  for (std::size_t at : {sof + 5, sof + 7}) file[at] = 0xFF, file[at + 1] = 0xDC;  // height, width = 65500
  EXPECT_THROW(LoadJpeg(file), EJpegTooLarge);
}

TEST(JpegReader, DecodeMatchesLibjpegsPlainDecode) {
  const std::vector<Recipe> recipes = {
      {.Width = 37, .Height = 21},                      // width not a multiple of 4: row padding
      {.Width = 40, .Height = 40, .Progressive = true},
      {.Width = 19, .Height = 16, .Components = 1},     // grey expanded to RGB
  };
  for (const Recipe& recipe : recipes) {
    const Bytes file = Encode(recipe);
    const TJpegDecodeResult got = DecodeJpeg(LoadJpeg(file));
    ASSERT_FALSE(got.FError) << got.FError->Message();
    const std::vector<Bytes> wanted = PlainDecode(file);
    ASSERT_EQ(got.FPixels.Height(), wanted.size());
    ASSERT_EQ(got.FPixels.Width(), static_cast<std::uint32_t>(recipe.Width));
    EXPECT_EQ(got.FPixels.RowStride() % 4, 0u);
    for (std::uint32_t y = 0; y < wanted.size(); ++y) EXPECT_EQ(RowOf(got.FPixels, y), wanted[y]) << "row " << y;
  }
}

// Solid colours survive compression closely enough to tell ink from ink.
TEST(JpegReader, InkPicturesAreConvertedToRgb) {
  struct InkCase {
    const char* Why;
    std::uint8_t Ink[4];  // C M Y K as a printer means them (0 = no ink)
    std::uint8_t Rgb[3];
  };
  const std::vector<InkCase> cases = {
      {"magenta and yellow make red", {0, 255, 255, 0}, {255, 0, 0}},
      {"full black makes black", {0, 0, 0, 255}, {0, 0, 0}},
      {"no ink is white", {0, 0, 0, 0}, {255, 255, 255}},
      {"half black is mid grey", {0, 0, 0, 128}, {127, 127, 127}},
  };
  for (const InkCase& c : cases) {
    Recipe recipe{.Width = 16, .Height = 16, .Components = 4, .Quality = 100};
    recipe.Sample = [&](int, int, int channel) { return static_cast<std::uint8_t>(255 - c.Ink[channel]); };
    const TJpegDecodeResult got = DecodeJpeg(LoadJpeg(Encode(recipe)));
    ASSERT_FALSE(got.FError);
    const std::uint8_t* pixel = got.FPixels.Row(8) + 8 * 3;
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(pixel[channel], c.Rgb[channel], 3) << c.Why << " channel " << channel;
    }
  }
}

// Data that ends inside the scan is only a warning: libjpeg completes the
// picture and the decode reports nothing.
TEST(JpegReader, TruncatedScanDecodesWithoutError) {
  const Bytes file = Encode({.Width = 64, .Height = 64});
  const std::size_t scan = FindMarkers(file, 0xDA).at(0);
  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(scan + (file.size() - scan) / 2));
  const TJpegDecodeResult got = DecodeJpeg(LoadJpeg(cut));
  EXPECT_FALSE(got.FError) << got.FError->Message();
  ASSERT_EQ(got.FPixels.Height(), 64u);
  EXPECT_EQ(RowOf(got.FPixels, 0), PlainDecode(file)[0]) << "the part before the cut is intact";
}

// A reserved marker (FF 02) inside the scan data: libjpeg stops the scan
// there with a warning, fills the rest, and raises the error when it reads
// the marker on the way to EOI. The rows decoded before it are kept.
TEST(JpegReader, BrokenScanDataReportsTheErrorAndKeepsTheRows) {
  const Bytes file = Encode({.Width = 64, .Height = 64});
  const std::size_t scan = FindMarkers(file, 0xDA).at(0);
  Bytes broken = file;
  const std::size_t at = scan + (file.size() - scan) * 3 / 4;
  broken[at] = 0xFF;
  broken[at + 1] = 0x02;

  const TJpegSource source = LoadJpeg(broken);  // the header is fine
  const TJpegDecodeResult got = DecodeJpeg(source);
  ASSERT_TRUE(got.FError);
  EXPECT_EQ(got.FError->Message(), ExpectedMessage(JERR_UNKNOWN_MARKER));
  ASSERT_EQ(got.FPixels.Height(), 64u);
  const std::vector<Bytes> clean = PlainDecode(file);
  for (std::uint32_t y = 0; y < 16; ++y) EXPECT_EQ(RowOf(got.FPixels, y), clean[y]) << "row " << y;
}

// A progressive picture absorbs every scan before its first row; an error
// in a later scan's header leaves no row decoded, so there is nothing to draw.
TEST(JpegReader, ErrorBeforeTheFirstRowLeavesNothingToDraw) {
  Bytes file = Encode({.Width = 32, .Height = 32, .Progressive = true});
  const std::vector<std::size_t> scans = FindMarkers(file, 0xDA);
  ASSERT_GT(scans.size(), 2u);
  const std::size_t sos = scans[2];
  const std::size_t ss = sos + 4 + 1 + 2 * file[sos + 4];  // after Ls, Ns and the component list
  file[ss] = 63;                                            // Ss > Se: an impossible spectral band
  file[ss + 1] = 1;
  const TJpegDecodeResult got = DecodeJpeg(LoadJpeg(file));
  ASSERT_TRUE(got.FError);
  EXPECT_EQ(got.FError->MessageCode(), JERR_BAD_PROGRESSION);
  EXPECT_TRUE(got.FPixels.Empty());
}

TEST(TJpegPixels, BlackenRowsFromClearsOnlyTheRowsNotDecoded) {
  TJpegPixels pixels(3, 4);  // 9 bytes of pixels, stride 12
  ASSERT_EQ(pixels.RowStride(), 12u);
  for (std::uint32_t y = 0; y < 4; ++y) std::memset(pixels.Row(y), 0xAA, 9);
  pixels.BlackenRowsFrom(2);
  for (std::uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(RowOf(pixels, y), Bytes(9, y < 2 ? 0xAA : 0x00)) << "row " << y;
    EXPECT_EQ(Bytes(pixels.Row(y) + 9, pixels.Row(y) + 12), Bytes(3, 0)) << "padding of row " << y;
  }
}

// Every prefix either fails to load with a JPEG failure or loads and then
// decodes (with or without an error); nothing crashes, ASan watches.
TEST(JpegReader, EveryPrefixLoadsOrFailsCleanly) {
  for (const Recipe& recipe : {Recipe{.Width = 24, .Height = 16}, Recipe{.Width = 16, .Height = 24, .Progressive = true},
                               Recipe{.Width = 16, .Height = 8, .Components = 4}}) {
    const Bytes file = Encode(recipe);
    const std::size_t firstScan = FindMarkers(file, 0xDA).at(0);
    for (std::size_t length = 0; length <= file.size(); ++length) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      try {
        const TJpegDecodeResult got = DecodeJpeg(LoadJpeg(prefix));
        EXPECT_GT(length, firstScan) << "a header cut before the first scan must not load";
        if (!got.FPixels.Empty()) {
          EXPECT_EQ(got.FPixels.Height(), static_cast<std::uint32_t>(recipe.Height));
        }
      } catch (const EJpegLibraryError& e) {
        EXPECT_LE(length, firstScan + 12) << "fails at load only while the header is incomplete: " << e.Message();
      }
    }
  }
}

}  // namespace
