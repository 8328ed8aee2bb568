// The PNG reader on small fixtures built from readable recipes.

#include "PngFixtureWriter.h"

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace png_fixture;

enum class Outcome { Loads, Malformed, CutShort, TooLarge };

const char* NameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Loads: return "loads";
    case Outcome::Malformed: return "malformed";
    case Outcome::CutShort: return "cut short";
    case Outcome::TooLarge: return "too large";
  }
  return "?";
}

struct Result {
  Outcome Got;
  std::string Message;
  TPngPicture Picture;
};

Result Read(const Bytes& file) {
  try {
    return {Outcome::Loads, "", ReadPng(file)};
  } catch (const EPngCutShort& e) {
    return {Outcome::CutShort, e.Message(), {}};
  } catch (const EPngTooLarge& e) {
    return {Outcome::TooLarge, e.Message(), {}};
  } catch (const EPngMalformed& e) {
    return {Outcome::Malformed, e.Message(), {}};
  }
}

std::string Hex(const std::vector<std::uint32_t>& pixels) {
  std::string out;
  char cell[16];
  for (std::uint32_t p : pixels) {
    std::snprintf(cell, sizeof cell, "%08X ", p);
    out += cell;
  }
  return out;
}

std::vector<Chunk> With(std::vector<Chunk> chunks, std::size_t at, Chunk extra) {
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(extra));
  return chunks;
}

struct Case {
  const char* Why;
  Bytes File;
  Outcome Wanted;
  std::vector<std::uint32_t> Pixels;  // checked when the case loads
};

const std::vector<std::uint32_t> RedAndGreyPixels = {0xFFFF0000, 0xFF808080};

std::vector<Case> Cases() {
  const std::vector<Chunk> base = RedAndGrey();
  Bytes trailing = File(base);
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k', 0, 0, 0});
  Chunk badText{"tEXt", {'k', 0, 'v'}, true};
  Chunk badIdat = base[1];
  badIdat.BreakCrc = true;
  Chunk trnsRed{"tRNS", {0, 0xFF, 0, 0, 0, 0}};
  Chunk palette{"PLTE", {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}};
  Chunk paletteAlpha{"tRNS", {0x40}};
  Chunk sixteenBitGrey = Ihdr(1, 1, 16, 0);
  return {
      {"plain 8-bit RGB is opaque ARGB", File(base), Outcome::Loads, RedAndGreyPixels},
      {"bytes after IEND are ignored", trailing, Outcome::Loads, RedAndGreyPixels},
      {"unknown ancillary chunk is skipped", File(With(base, 1, {"zzZz", {1, 2, 3}})), Outcome::Loads,
       RedAndGreyPixels},
      {"cHRM is skipped, even with a length libpng would reject", File(With(base, 1, {"cHRM", {1, 2, 3}})),
       Outcome::Loads, RedAndGreyPixels},
      {"gAMA 1.0 brightens 0x80 for display gamma 2.2 (255*(128/255)^(1/2.2) = 186)",
       File(With(base, 1, Gama(100000))), Outcome::Loads, {0xFFFF0000, 0xFFBABABA}},
      {"tRNS on colour makes exactly that colour transparent, keeping its RGB",
       File(With(base, 1, trnsRed)), Outcome::Loads, {0x00FF0000, 0xFF808080}},
      {"tRNS on a palette gives entries alpha; entries past tRNS stay opaque",
       File({Ihdr(2, 1, 8, 3), palette, paletteAlpha, Idat({{0, 1}}), Iend()}), Outcome::Loads,
       {0x400000FF, 0xFF00FF00}},
      {"16-bit grey is scaled to 8 bits and expanded to RGB",
       File({sixteenBitGrey, Idat({{0x12, 0x34}}), Iend()}), Outcome::Loads, {0xFF121212}},
      {"bad CRC on an ancillary chunk fails (libpng would only warn)", File(With(base, 1, badText)),
       Outcome::Malformed, {}},
      {"bad CRC on IDAT fails", File({base[0], badIdat, base[2]}), Outcome::Malformed, {}},
      {"unknown critical chunk fails", File(With(base, 1, {"XXXX", {1}})), Outcome::Malformed, {}},
      {"no IDAT fails", File({base[0], base[2]}), Outcome::Malformed, {}},
      {"IDAT before IHDR fails", File({base[1], base[0], base[2]}), Outcome::Malformed, {}},
      {"width 65536 is over the limit", File({Ihdr(65536, 1, 8, 2), base[1], base[2]}), Outcome::Malformed, {}},
      {"compression method 1 fails", File({[] { Chunk c = Ihdr(2, 1, 8, 2); c.Data[10] = 1; return c; }(),
                                            base[1], base[2]}),
       Outcome::Malformed, {}},
      {"interlace method 2 fails", File({Ihdr(2, 1, 8, 2, 2), base[1], base[2]}), Outcome::Malformed, {}},
      {"65535 x 65535 is refused by the memory limit before decoding",
       File({Ihdr(65535, 65535, 8, 6), base[1], base[2]}), Outcome::TooLarge, {}},
      {"missing IEND is cut short", File({base[0], base[1]}), Outcome::CutShort, {}},
  };
}

TEST(PngReader, FixtureTable) {
  for (const Case& c : Cases()) {
    const Result got = Read(c.File);
    EXPECT_EQ(got.Got, c.Wanted) << c.Why << "\n  wanted: " << NameOf(c.Wanted) << "\n  got: " << NameOf(got.Got)
                                 << " " << got.Message;
    if (got.Got == Outcome::Loads && c.Wanted == Outcome::Loads) {
      EXPECT_EQ(got.Picture.FPixels, c.Pixels) << c.Why << "\n  wanted: " << Hex(c.Pixels)
                                              << "\n  got: " << Hex(got.Picture.FPixels);
    }
  }
}

TEST(PngReader, SizeComesFromIhdr) {
  const TPngPicture picture = ReadPng(File(RedAndGrey()));
  EXPECT_EQ(picture.FWidth, 2u);
  EXPECT_EQ(picture.FHeight, 1u);
}

TEST(PngReader, FailuresCarryTheirMessages) {
  Chunk badText{"tEXt", {'k', 0, 'v'}, true};
  const Result crc = Read(File(With(RedAndGrey(), 1, badText)));
  EXPECT_NE(crc.Message.find("CRC"), std::string::npos) << crc.Message;
  const Result large = Read(File({Ihdr(65535, 65535, 8, 6), RedAndGrey()[1], Iend()}));
  EXPECT_NE(large.Message.find("too large"), std::string::npos) << large.Message;
  EXPECT_EQ(Read(File({RedAndGrey()[0]})).Message, "PNG data ends before IEND");
}

// Every proper prefix of a loadable file ends before IEND, so every one must
// fail as cut short: never crash, never load, never call it malformed.
TEST(PngReader, EveryPrefixOfAGoodFileIsCutShort) {
  const std::vector<Bytes> files = {
      File(RedAndGrey()),
      File(With(RedAndGrey(), 1, Gama(45455))),
      File({Ihdr(3, 3, 8, 6), Idat({Bytes(12, 0x11), Bytes(12, 0x22), Bytes(12, 0x33)}), Iend()}),
  };
  for (const Bytes& file : files) {
    ASSERT_EQ(Read(file).Got, Outcome::Loads) << Read(file).Message;
    for (std::size_t length = 0; length < file.size(); ++length) {
      const Result got = Read(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
      EXPECT_EQ(got.Got, Outcome::CutShort) << "prefix " << length << " of " << file.size() << ": "
                                            << NameOf(got.Got) << " " << got.Message;
    }
  }
}

// Prefixes of broken files only need to fail cleanly; ASan watches the rest.
TEST(PngReader, EveryPrefixOfABrokenFileFails) {
  Chunk badText{"tEXt", {'k', 0, 'v'}, true};
  const std::vector<Bytes> files = {
      File(With(RedAndGrey(), 1, badText)),
      File({Ihdr(65535, 65535, 8, 6), RedAndGrey()[1], Iend()}),
      File({RedAndGrey()[0], RedAndGrey()[2]}),
  };
  for (const Bytes& file : files) {
    for (std::size_t length = 0; length <= file.size(); ++length) {
      const Result got = Read(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
      EXPECT_NE(got.Got, Outcome::Loads) << "prefix " << length;
    }
  }
}

}  // namespace
