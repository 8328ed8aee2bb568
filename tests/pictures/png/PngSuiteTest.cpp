// The PNG reader on the public PngSuite: every x*.png is broken on purpose
// and must fail; every other file must load.

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngReader.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path SuiteDir = PNGSUITE_DIR;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SuiteDir)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TPngPicture Suite(const char* name) { return ReadPng(ReadFile(SuiteDir / name)); }

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST(PngSuite, BrokenFilesFailAndOthersLoad) {
  const std::vector<fs::path> files = SuiteFiles();
  ASSERT_GT(files.size(), 150u) << "PngSuite not found in " << SuiteDir;
  int broken = 0;
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    const Bytes file = ReadFile(path);
    if (name[0] == 'x') {
      ++broken;
      EXPECT_THROW(ReadPng(file), EPngError) << name;
    } else {
      try {
        const TPngPicture picture = ReadPng(file);
        EXPECT_EQ(picture.FPixels.size(), static_cast<std::size_t>(picture.FWidth) * picture.FHeight) << name;
        EXPECT_GT(picture.FWidth, 0u) << name;
      } catch (const EPngError& e) {
        ADD_FAILURE() << name << " failed: " << e.Message();
      }
    }
  }
  EXPECT_EQ(broken, 14);
}

// Files without gAMA are decoded with no gamma correction, so they must
// match libpng's simplified decoder (which assumes sRGB and so leaves 8-bit
// samples alone) to within rounding of 16-bit samples.
TEST(PngSuite, FilesWithoutGammaMatchLibpngsOwnDecoder) {
  int compared = 0;
  for (const fs::path& path : SuiteFiles()) {
    const std::string name = path.filename().string();
    // libpng 1.6.39's simplified reader garbles interlaced 16-bit files (its
    // output for basi0g16 differs from basn0g16, ours does not); the twins
    // test below covers those.
    if (name[0] == 'x' || name[0] == 'g' || (name.rfind("16.png") != std::string::npos && name[3] == 'i')) continue;
    const Bytes file = ReadFile(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) continue;
    if (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) {
      png_image_free(&image);  // has its own gAMA: corrected differently by each
      continue;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> wanted(PNG_IMAGE_SIZE(image) / 4);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, wanted.data(), 0, nullptr)) << name;
    const TPngPicture got = ReadPng(file);
    ASSERT_EQ(got.FPixels.size(), wanted.size()) << name;
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      for (int shift = 0; shift < 32; shift += 8) {
        const int diff = std::abs(Channel(got.FPixels[i], shift) - Channel(wanted[i], shift));
        if (diff > worst) worst = diff, at = i;
      }
    }
    EXPECT_LE(worst, 1) << name << " pixel " << at << std::hex << " wanted " << wanted[at] << " got "
                        << got.FPixels[at];
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

// Removes every chunk of one type, keeping the CRCs of the others.
Bytes WithoutChunk(const Bytes& file, const char* type) {
  Bytes out(file.begin(), file.begin() + 8);
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) |
                               (std::size_t{file[at + 2]} << 8) | std::size_t{file[at + 3]};
    const std::size_t end = at + 12 + length;
    if (!std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(end));
    }
    at = end;
  }
  return out;
}

double MeanChannelDifference(const TPngPicture& a, const TPngPicture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.FPixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) sum += std::abs(Channel(a.FPixels[i], shift) - Channel(b.FPixels[i], shift));
  }
  return sum / static_cast<double>(a.FPixels.size() * 4);
}

bool AllOpaque(const TPngPicture& picture) {
  return std::all_of(picture.FPixels.begin(), picture.FPixels.end(), [](std::uint32_t p) { return p >> 24 == 0xFF; });
}

TEST(PngSuite, InterlacedFilesDecodeLikeTheirNonInterlacedTwins) {
  for (const char* kind : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02", "3p04", "3p08",
                           "4a08", "4a16", "6a08", "6a16"}) {
    const std::string plain = std::string("basn") + kind + ".png";
    const std::string adam7 = std::string("basi") + kind + ".png";
    EXPECT_EQ(Suite(plain.c_str()).FPixels, Suite(adam7.c_str()).FPixels) << plain << " vs " << adam7;
  }
}

TEST(PngSuite, TransparencySpotChecks) {
  // No tRNS and no alpha channel: opaque.
  EXPECT_TRUE(AllOpaque(Suite("basn2c08.png")));
  EXPECT_TRUE(AllOpaque(Suite("tp0n2c08.png"))) << "tp0: 'not transparent' reference";
  // tbrn2c08: RGB with a tRNS colour that fills the border; the centre is drawn.
  const TPngPicture trns = Suite("tbrn2c08.png");
  EXPECT_EQ(trns.PixelAt(0, 0) >> 24, 0u);
  EXPECT_EQ(trns.PixelAt(16, 16) >> 24, 0xFFu);
  // basn6a08: an alpha channel with every level, so partial alpha occurs.
  const TPngPicture alpha = Suite("basn6a08.png");
  EXPECT_TRUE(std::any_of(alpha.FPixels.begin(), alpha.FPixels.end(),
                          [](std::uint32_t p) { return p >> 24 > 0 && p >> 24 < 0xFF; }));
}

// The g*n2c08 files hold one picture encoded for different file gammas, so
// that gamma-corrected they look alike while their raw samples differ.
TEST(PngSuite, GammaIsAppliedOnlyWhenTheFileHasGama) {
  const Bytes g03 = ReadFile(SuiteDir / "g03n2c08.png");
  const Bytes g10 = ReadFile(SuiteDir / "g10n2c08.png");
  const double rawDifference = MeanChannelDifference(ReadPng(WithoutChunk(g03, "gAMA")), ReadPng(WithoutChunk(g10, "gAMA")));
  const double correctedDifference = MeanChannelDifference(ReadPng(g03), ReadPng(g10));
  EXPECT_GT(rawDifference, 10) << "raw samples of g03 and g10 differ";
  EXPECT_LT(correctedDifference, 4) << "corrected for display gamma 2.2 they agree";
}

// Cut short anywhere before IEND, an Adam7 file, a palette file and a 16-bit
// alpha file all fail as cut short (never crash, never load).
TEST(PngSuite, EveryPrefixIsCutShort) {
  for (const char* name : {"basi0g01.png", "basi3p08.png", "basn6a16.png"}) {
    const Bytes file = ReadFile(SuiteDir / name);
    for (std::size_t length = 0; length < file.size(); ++length) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_THROW(ReadPng(prefix), EPngCutShort) << name << " cut to " << length;
    }
  }
}

}  // namespace
