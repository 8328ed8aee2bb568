// Writes the JPEG seed corpus: a few tiny pictures from the test suite's
// encoder recipes (colour, grey, CMYK, progressive, odd sizes), so the fuzzer
// starts from every decoding path libjpeg takes. Run by make-corpus.sh.

#include "JpegFixtureEncoder.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  struct Seed {
    const char* Name;
    jpeg_fixture::Recipe Recipe;
  };
  const Seed seeds[] = {
      {"rgb-16x16", {16, 16, 3, false, 75}},
      {"grey-9x7", {9, 7, 1, false, 75}},
      {"cmyk-8x8", {8, 8, 4, false, 75}},
      {"progressive-17x5", {17, 5, 3, true, 75}},
      {"progressive-grey-4x20", {4, 20, 1, true, 50}},
  };
  for (const Seed& seed : seeds) {
    const jpeg_fixture::Bytes bytes = jpeg_fixture::Encode(seed.Recipe);
    std::ofstream out(std::string(argv[1]) + "/" + seed.Name + ".jpg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
