// The public GIF test suite: every test in its TESTS file, checked for size,
// frames, each frame's composed pixels, delays and loop count.
//
// The suite counts "frames" as the pictures a viewer shows: images without a
// delay of their own are merged into the next delayed one (unless the test
// says force-animation). Our reader and animator treat every image as a frame
// of its own, so the check groups our frames the suite's way and compares the
// canvas after the last image of each group.
//
// Where our documented rules differ from the suite's expectations:
//
// | test                      | suite expects              | we do, and why                                         |
// |---------------------------|----------------------------|--------------------------------------------------------|
// | no-data                   | 1 frame, transparent       | no frames: nothing is drawn, which looks the same      |
// | image-zero-width/-height/ | 1 frame, transparent       | fail "cut short": the file ends inside the image block |
// |   image-zero-size         |                            |   (no LZW code size / no colour table)                 |
// | invalid-colors            | no frame (an error)        | 1 frame; indices beyond the table are not drawn        |
// | plain-text                | no frame                   | 1 frame: the image after the plain text extension      |
// | images-combine, high-     | 1 frame (all images)       | one frame per image, each shown 10 units (120 ms)      |
// |   color, images-overlap,  |                            |   as no control extension gives it a delay; the last   |
// |   animation-multi-image*  |   frames merged            |   image's composition equals the suite's frame         |
// | every delay               | hundredths of a second     | 12 ms a unit; 0/missing = 10 units, below 3 = 3        |
// | loop-count N              | N (0 = no extension)       | N passes in all; "infinite" is our count 0 (endless);  |
// |                           |                            |   without an extension we play once and stop           |
// | loop-buffer, loop-animexts| buffer-size                | the buffering sub-block (id 2) is passed over          |
// | gif87a-animation          | loops forever (no extension| no looping extension: plays once, stays on its last    |
// |                           |   in the file)             |   frame                                                |

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/gif/GifErrors.h"
#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifCanvas.h"
#include "pictures/gif/TGifSchedule.h"

namespace {

const std::string SuiteDir = std::string(PROJECT2_SHARED_DIR) + "/gif-test-suite/";

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using TSection = std::map<std::string, std::string>;
using TConf = std::map<std::string, TSection>;

TConf ReadConf(const std::string& path) {
  TConf conf;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) {
      if (!line.empty() && line.back() == '=') conf[section][line.substr(0, line.find(' '))] = "";
      continue;
    }
    conf[section][line.substr(0, eq)] = line.substr(eq + 3);
  }
  return conf;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) items.push_back(item);
  return items;
}

// Screen-sized 8-bit RGBA: from the .rgba file, else from the .png.
std::vector<std::uint8_t> ExpectedPixels(const TSection& frame) {
  if (frame.count("pixels")) return ReadFile(SuiteDir + frame.at("pixels"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, (SuiteDir + frame.at("image")).c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  png_image_free(&image);
  return pixels;
}

// Where our outcome is not the suite's (see the table above).
struct TDeviation {
  bool FFails = false;
  std::size_t FFrames = 0;
};
const std::map<std::string, TDeviation> Deviations = {
    {"no-data", {false, 0}},
    {"image-zero-width", {true, 0}},
    {"image-zero-height", {true, 0}},
    {"image-zero-size", {true, 0}},
    {"invalid-colors", {false, 1}},
    {"plain-text", {false, 1}},
};

// The suite's frames as groups of our frames: the index of each group's last image.
std::vector<std::size_t> SuiteFrameEnds(const TGifPicture& picture, bool forceAnimation) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < picture.FFrames.size(); ++i) {
    const TGifFrame& frame = picture.FFrames[i];
    if (forceAnimation || (frame.FHasGraphicControl && frame.FDelay > 0)) ends.push_back(i);
  }
  if (!picture.FFrames.empty() && (ends.empty() || ends.back() != picture.FFrames.size() - 1))
    ends.push_back(picture.FFrames.size() - 1);
  return ends;
}

std::string Hex(std::uint32_t v) {
  std::ostringstream out;
  out << std::hex << v;
  return out.str();
}

void CheckTest(const std::string& name) {
  SCOPED_TRACE(name);
  const TConf conf = ReadConf(SuiteDir + name + ".conf");
  const TSection& config = conf.at("config");
  const std::vector<std::uint8_t> bytes = ReadFile(SuiteDir + config.at("input"));
  ASSERT_FALSE(bytes.empty());
  const std::vector<std::string> suiteFrames = Split(config.count("frames") ? config.at("frames") : "");
  const auto deviation = Deviations.find(name);

  if (deviation != Deviations.end() && deviation->second.FFails) {
    EXPECT_THROW(ReadGif(bytes), EGifCutShort);
    return;
  }
  if (deviation == Deviations.end() && suiteFrames.empty()) {
    // The suite expects an error or nothing to show: either is fine.
    try {
      const TGifPicture picture = ReadGif(bytes);
      EXPECT_EQ(picture.FFrames.size(), 0u);
      EXPECT_EQ(picture.FWidth, std::stoi(config.at("width")));
    } catch (const EGifLzwUndecodable&) {
    }
    return;
  }
  const TGifPicture picture = ReadGif(bytes);
  EXPECT_EQ(picture.FWidth, std::stoi(config.at("width")));
  EXPECT_EQ(picture.FHeight, std::stoi(config.at("height")));

  const std::string loop = config.at("loop-count");
  if (name == "gif87a-animation") {
    EXPECT_FALSE(picture.FHasLoopExtension);  // the suite loops it anyway
  } else if (loop == "infinite") {
    EXPECT_TRUE(picture.FHasLoopExtension);
    EXPECT_EQ(picture.FLoopCount, 0);
  } else if (loop == "0") {
    EXPECT_FALSE(picture.FHasLoopExtension);
  } else {
    EXPECT_TRUE(picture.FHasLoopExtension);
    EXPECT_EQ(picture.FLoopCount, std::stoi(loop));
  }

  if (deviation != Deviations.end()) {
    EXPECT_EQ(picture.FFrames.size(), deviation->second.FFrames);
    return;
  }
  const bool force = config.count("force-animation") && config.at("force-animation") == "yes";
  const std::vector<std::size_t> ends = SuiteFrameEnds(picture, force);
  ASSERT_EQ(ends.size(), suiteFrames.size());

  TGifCanvas canvas(picture);
  std::size_t drawn = 0;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    SCOPED_TRACE(suiteFrames[k]);
    while (drawn <= ends[k]) canvas.DrawFrame(drawn++);
    const TSection& expectedFrame = conf.at(suiteFrames[k]);

    // Delays: ours are what the file says, played by our rules.
    const TGifFrame& last = picture.FFrames[ends[k]];
    const TGifFrameTiming timing{last.FHasGraphicControl, last.FDelay, last.HasPixels()};
    if (expectedFrame.count("delay")) {
      const int delay = std::stoi(expectedFrame.at("delay"));
      EXPECT_EQ(last.FDelay, delay);
      EXPECT_EQ(TGifSchedule::FrameWait(timing).count(), std::max(delay, 3) * 12);
    } else {
      EXPECT_EQ(TGifSchedule::FrameWait(timing).count(), 120);
    }

    const std::vector<std::uint8_t> expected = ExpectedPixels(expectedFrame);
    ASSERT_EQ(expected.size(), std::size_t(picture.FWidth) * std::size_t(picture.FHeight) * 4);
    int mismatches = 0;
    for (int y = 0; y < picture.FHeight && mismatches < 5; ++y)
      for (int x = 0; x < picture.FWidth && mismatches < 5; ++x) {
        const std::uint8_t* e = &expected[(std::size_t(y) * std::size_t(picture.FWidth) + std::size_t(x)) * 4];
        const std::uint32_t got = canvas.PixelAt(x, y);
        const std::uint32_t wanted = e[3] == 0 ? 0
                                               : (std::uint32_t(e[3]) << 24 | std::uint32_t(e[0]) << 16 |
                                                  std::uint32_t(e[1]) << 8 | e[2]);
        const bool same = e[3] == 0 ? (got >> 24) == 0 : got == wanted;
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << "pixel " << x << "," << y << ": wanted " << Hex(wanted) << " got " << Hex(got);
        }
      }
  }
}

TEST(GifSuite, EveryListedTest) {
  std::ifstream list(SuiteDir + "TESTS");
  ASSERT_TRUE(list) << "no suite at " << SuiteDir;
  std::string name;
  int checked = 0;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    CheckTest(name);
    ++checked;
  }
  EXPECT_GT(checked, 80);
}

}  // namespace
