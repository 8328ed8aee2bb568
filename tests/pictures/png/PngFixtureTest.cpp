// The PNG reader on small fixtures built from readable recipes.

#include "PngFixtureWriter.h"

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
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

// On a load Message is empty. On a failure Message holds the exception's text and Picture is
// default-constructed, so its pixels mean nothing.
struct Result {
  Outcome Got;
  std::string Message;
  TPngPicture Picture;
};

// Turns the reader's three failure types into values, so that a table can compare outcomes and a
// loop over prefixes can go on after a failure. Any other exception passes through and fails the
// running test.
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

// Prints each pixel as eight hex digits and a space, nine characters plus the terminator, which
// fits the 16-byte cell. Red and grey come out as "FFFF0000 FF808080 ".
std::string Hex(const std::vector<std::uint32_t>& pixels) {
  std::string out;
  char cell[16];
  for (std::uint32_t p : pixels) {
    std::snprintf(cell, sizeof cell, "%08X ", p);
    out += cell;
  }
  return out;
}

// Takes the list by value, so the caller's chunks stay as they were and one base can serve many
// cases. `at` must not exceed the list's size; 1 puts the extra chunk between IHDR and IDAT of
// RedAndGrey().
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

// ARGB with alpha in the top byte: opaque red, then opaque grey, the two pixels of RedAndGrey()
// when nothing alters them.
const std::vector<std::uint32_t> RedAndGreyPixels = {0xFFFF0000, 0xFF808080};

std::vector<Case> Cases() {
  // By index: 0 is IHDR, 1 is IDAT, 2 is IEND. The cases below leave out or reorder chunks by
  // these numbers.
  const std::vector<Chunk> base = RedAndGrey();
  Bytes trailing = File(base);
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k', 0, 0, 0});
  Chunk badText{"tEXt", {'k', 0, 'v'}, true};
  Chunk badIdat = base[1];
  badIdat.BreakCrc = true;
  // For RGB, tRNS holds one 16-bit sample per channel, high byte first: 0x00FF, 0, 0 is pure red.
  // The first pixel matches and becomes 0x00FF0000; the grey one does not and keeps alpha 0xFF.
  Chunk trnsRed{"tRNS", {0, 0xFF, 0, 0, 0, 0}};
  // Entry 0 is blue and entry 1 is green. The single alpha byte below reaches entry 0 only, so
  // indices 0 and 1 decode to 0x400000FF and 0xFF00FF00.
  Chunk palette{"PLTE", {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}};
  Chunk paletteAlpha{"tRNS", {0x40}};
  // The one sample is 0x1234 = 4660, and 4660 * 255 / 65535 is about 18.1, so each colour channel
  // becomes 0x12.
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
    // A mismatch is recorded without ending the loop, so one run reports every failing case, each
    // with its reason and the reader's message.
    EXPECT_EQ(got.Got, c.Wanted) << c.Why << "\n  wanted: " << NameOf(c.Wanted) << "\n  got: " << NameOf(got.Got)
                                 << " " << got.Message;
    // Pixels are compared only when a load was both wanted and obtained. Otherwise the outcome
    // check has already reported the mismatch, and a failed read has no pixels to show.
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

// The CRC and size messages are matched by a fragment, so the rest of their wording may change;
// the cut-short message must match in full.
TEST(PngReader, FailuresCarryTheirMessages) {
  Chunk badText{"tEXt", {'k', 0, 'v'}, true};
  const Result crc = Read(File(With(RedAndGrey(), 1, badText)));
  EXPECT_NE(crc.Message.find("CRC"), std::string::npos) << crc.Message;
  const Result large = Read(File({Ihdr(65535, 65535, 8, 6), RedAndGrey()[1], Iend()}));
  EXPECT_NE(large.Message.find("too large"), std::string::npos) << large.Message;
  EXPECT_EQ(Read(File({RedAndGrey()[0]})).Message, "PNG data ends before IEND");
}

// The pane's two steps: the load checks the CRC of every chunk but IDAT, the
// decode those of the IDAT chunks it reads. Eight rows in two IDAT chunks.
class TWholeSink : public TRowSink {
public:
  // Allocates the whole picture at once. Widening width to size_t before multiplying keeps the
  // product out of 32-bit arithmetic.
  TWholeSink(std::uint32_t width, std::uint32_t height) : FWidth(width), FPixels(std::size_t{width} * height) {}
  std::uint32_t Width() const override { return FWidth; }
  // Derived from the buffer: 32 pixels at width 4 give 8 rows. The width must therefore not be
  // zero.
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(FPixels.size() / FWidth); }
  // Rows lie one after another without padding. The vector is not resized after construction, so a
  // returned pointer stays valid for the sink's lifetime.
  std::uint32_t* Row(std::uint32_t y) override { return FPixels.data() + std::size_t{y} * FWidth; }
  // Stores the count as a running total instead of adding it up; after a full decode the test
  // expects the last value to be 8.
  void RowsFinished(std::uint32_t count) override { Finished = count; }
  // No early stop, so a decode can end only by finishing or by throwing.
  bool StopRequested() const override { return false; }
  std::uint32_t Finished = 0;

private:
  std::uint32_t FWidth;
  std::vector<std::uint32_t> FPixels;
};

TEST(PngReader, LoadChecksTheCrcsOfTheSmallChunksAndTheDecodeThoseOfIdat) {
  enum class Stage { None, Load, Decode };
  std::vector<Bytes> rows;
  // Twelve bytes are four RGB pixels. Each row gets its own value, from 0 to 7 * 31 = 217, which
  // still fits a byte.
  for (std::uint8_t y = 0; y < 8; ++y) rows.push_back(Bytes(12, static_cast<std::uint8_t>(y * 31)));
  const Chunk whole = Idat(rows);
  // Cuts a single zlib stream in two. PNG joins the data of consecutive IDAT chunks, so neither
  // half can be decompressed as a stream of its own.
  const auto half = static_cast<std::ptrdiff_t>(whole.Data.size() / 2);
  const Chunk first{"IDAT", Bytes(whole.Data.begin(), whole.Data.begin() + half)};
  const Chunk second{"IDAT", Bytes(whole.Data.begin() + half, whole.Data.end())};
  // Works on a copy, so the sound chunk can be used again in the other table rows.
  const auto broken = [](Chunk chunk) {
    chunk.BreakCrc = true;
    return chunk;
  };
  const Chunk header = Ihdr(4, 8, 8, 2);
  const Chunk palette{"PLTE", {1, 2, 3}};
  const Chunk text{"tEXt", {'k', 0, 'v'}};
  struct Row {
    const char* Why;
    std::vector<Chunk> Chunks;
    Stage Fails;
  };
  const Row table[] = {
      {"sound: loads and decodes", {header, first, second, Iend()}, Stage::None},
      {"IHDR", {broken(header), first, second, Iend()}, Stage::Load},
      {"PLTE before the image data", {header, broken(palette), first, second, Iend()}, Stage::Load},
      {"gAMA before the image data", {header, broken(Gama(45455)), first, second, Iend()}, Stage::Load},
      {"tEXt after the image data", {header, first, second, broken(text), Iend()}, Stage::Load},
      {"IEND", {header, first, second, broken(Iend())}, Stage::Load},
      {"the first IDAT", {header, broken(first), second, Iend()}, Stage::Decode},
      {"the last IDAT", {header, first, broken(second), Iend()}, Stage::Decode},
  };
  for (const Row& r : table) {
    const Bytes file = File(r.Chunks);
    // Declared outside the try block so that the source outlives it. When the load throws, the
    // loop continues with the next row, so the dereference below always finds a value.
    std::optional<TPngSource> source;
    try {
      source = LoadPng(file);
    } catch (const EPngMalformed& e) {
      // Runs for wanted and unwanted load failures alike; the stage comparison tells them apart.
      EXPECT_EQ(r.Fails, Stage::Load) << r.Why << ": the load failed: " << e.Message();
      EXPECT_NE(e.Message().find("CRC"), std::string::npos) << r.Why << ": " << e.Message();
      continue;
    }
    EXPECT_NE(r.Fails, Stage::Load) << r.Why << ": the load should have failed";
    // The size must agree with the 4 x 8 header above.
    TWholeSink sink(4, 8);
    try {
      DecodePngPart(*source, sink);
      EXPECT_EQ(r.Fails, Stage::None) << r.Why << ": the decode should have failed";
      EXPECT_EQ(sink.Finished, 8u) << r.Why;
    } catch (const EPngMalformed& e) {
      EXPECT_EQ(r.Fails, Stage::Decode) << r.Why << ": the decode failed: " << e.Message();
      EXPECT_NE(e.Message().find("CRC"), std::string::npos) << r.Why << ": " << e.Message();
      // Even a bad CRC in the last IDAT must surface before all eight rows are reported as
      // finished.
      EXPECT_LT(sink.Finished, 8u) << r.Why;
    }
    // The whole-file read checks every CRC at once, as before.
    EXPECT_EQ(Read(file).Got, r.Fails == Stage::None ? Outcome::Loads : Outcome::Malformed) << r.Why;
  }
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
    // The whole file has to load first; otherwise a failing prefix would prove nothing about the
    // cut.
    ASSERT_EQ(Read(file).Got, Outcome::Loads) << Read(file).Message;
    // Starts with the empty file and stops one byte short of the complete one, which would load.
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
  // Three kinds of damage: a bad CRC, a size over the memory limit, and no IDAT at all.
  const std::vector<Bytes> files = {
      File(With(RedAndGrey(), 1, badText)),
      File({Ihdr(65535, 65535, 8, 6), RedAndGrey()[1], Iend()}),
      File({RedAndGrey()[0], RedAndGrey()[2]}),
  };
  for (const Bytes& file : files) {
    // Unlike the loop over good files, this one includes the full length, because the complete
    // file must fail too.
    for (std::size_t length = 0; length <= file.size(); ++length) {
      const Result got = Read(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
      // A short prefix can end before the damage is reached, so any of the failure outcomes is
      // accepted.
      EXPECT_NE(got.Got, Outcome::Loads) << "prefix " << length;
    }
  }
}

}  // namespace
