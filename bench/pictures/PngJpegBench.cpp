// Decode time of our PNG and JPEG readers against the libraries' own plain
// decodes, on the same files in the same run:
// - PNG: ReadPng against libpng's simplified API (png_image_* to RGBA);
// - JPEG: DecodeJpeg, and the pane's DecodeJpegPart over the whole picture
//   (32-bit pixels), against jpeg_read_header + jpeg_start_decompress +
//   jpeg_read_scanlines to RGB.
// Files: a few from PngSuite, plus large pictures generated here.

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/jpeg/TJpegSource.h"
#include "pictures/png/PngReader.h"
#include "JpegFixtureEncoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <png.h>
#include <jpeglib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The registered benchmark names spell these sizes out as text (2048x2048, 4000x3000), so a
// changed value here needs the matching name changed in RegisterAll.
constexpr int LargePngSide = 2048;
constexpr int LargeJpegWidth = 4000;
constexpr int LargeJpegHeight = 3000;
constexpr int LargeJpegQuality = 90;

// Smooth colour with a little noise, like a photograph: neither trivially
// compressible nor random.
std::uint8_t PhotoLikeSample(int x, int y, int c, std::uint32_t& noise) {
  // The state advances by a linear congruential step that wraps modulo 2^32, so the samples depend
  // on the order of the calls as well as on the seed.
  noise = noise * 1664525u + 1013904223u;
  // Each channel gets its own slope. At x = 90, y = 70, c = 1 this is 180 / 9 + 140 / 7 = 40.
  const auto gradient = static_cast<std::uint32_t>((x * (c + 1)) / 9 + (y * (3 - c)) / 7);
  // The top three bits add 0 to 7, as the low bits of such a generator repeat after short periods.
  // The mask wraps the gradient, so 256 starts again at 0.
  return static_cast<std::uint8_t>((gradient + (noise >> 29)) & 0xFFu);
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened yields an empty
// vector, not an exception.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes GenerateLargePng() {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(LargePngSide) * LargePngSide * 4);
  std::uint32_t noise = 1;
  for (int y = 0; y < LargePngSide; ++y) {
    for (int x = 0; x < LargePngSide; ++x) {
      // Four bytes per pixel, rows packed: x = 2, y = 1 starts at (2048 + 2) * 4 = 8200.
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * LargePngSide + static_cast<std::size_t>(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = PhotoLikeSample(x, y, c, noise);
      // Alpha varies along the diagonals, wrapping at 256: x = 200, y = 100 gives 300 & 0xFF = 44.
      p[3] = static_cast<std::uint8_t>((x + y) & 0xFF);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = LargePngSide;
  image.height = LargePngSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // This libpng macro takes the image itself, not its address, and stores the byte count needed in
  // size.
  if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png size");
  Bytes file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("png write");
  }
  // The write sets size to the bytes it really produced, so the vector is cut to that.
  file.resize(size);
  return file;
}

Bytes GenerateLargeJpeg() {
  jpeg_fixture::Recipe recipe;
  recipe.Width = LargeJpegWidth;
  recipe.Height = LargeJpegHeight;
  recipe.Quality = LargeJpegQuality;
  // The encoder asks for the samples row by row, so the noise runs in order.
  recipe.Sample = [noise = std::uint32_t{7}](int x, int y, int c) mutable { return PhotoLikeSample(x, y, c, noise); };
  return jpeg_fixture::Encode(recipe);
}

void PngOurs(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    TPngPicture picture = ReadPng(file);
    benchmark::DoNotOptimize(picture.FPixels.data());
  }
}

void PngReference(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) state.SkipWithError("begin_read");
    // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which computes the buffer from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("finish_read");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void JpegOurs(benchmark::State& state, const Bytes& file) {
  // Loaded once before the loop, so the timing covers DecodeJpeg alone.
  const TJpegSource source = LoadJpeg(file);
  for (auto _ : state) {
    TJpegDecodeResult result = DecodeJpeg(source);
    if (result.FError) state.SkipWithError(result.FError->Message().c_str());
    benchmark::DoNotOptimize(result.FPixels.Data());
  }
}

// The pane's decode of the whole picture, into one buffer.
class TWholeSink : public TRowSink {
public:
  explicit TWholeSink(const TJpegHeader& header)
      : FWidth(header.FWidth), FHeight(header.FHeight), FRows(std::size_t{FWidth} * FHeight) {}
  std::uint32_t Width() const override { return FWidth; }
  std::uint32_t Height() const override { return FHeight; }
  // Widened before multiplying so that the offset is not computed in 32 bits. With a width of
  // 4000, row 2 starts at element 8000.
  std::uint32_t* Row(std::uint32_t y) override { return FRows.data() + std::size_t{y} * FWidth; }
  void RowsFinished(std::uint32_t) override {}
  bool StopRequested() const override { return false; }
  const std::uint32_t* Data() const { return FRows.data(); }

private:
  // These must stay declared before FRows: members are initialised in declaration order, and the
  // size of FRows is computed from them.
  std::uint32_t FWidth, FHeight;
  std::vector<std::uint32_t> FRows;
};

void JpegPane(benchmark::State& state, const Bytes& file) {
  const TJpegSource source = LoadJpeg(file);
  for (auto _ : state) {
    // A new sink per iteration puts the allocation and zeroing of its buffer inside the timing, as
    // the pixel vector is in JpegReference.
    TWholeSink sink(source.Header());
    DecodeJpegPart(source, sink);
    benchmark::DoNotOptimize(sink.Data());
  }
}

void JpegReference(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output colour space, so the choice of RGB comes after it
    // and before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output dimensions are final once decompression has started. Here a row takes 4000 * 3 =
    // 12000 bytes.
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
    std::vector<std::uint8_t> pixels(stride * info.output_height);
    // jpeg_read_scanlines advances output_scanline itself, which moves the row pointer and ends
    // the loop. jpeg_finish_decompress expects all rows to have been read.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + info.output_scanline * stride;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}

struct NamedFile {
  std::string Name;
  Bytes File;
};

// Reads and generates all input up front, outside any timed loop, and registers our reader next to
// its reference for each file. The return value exists only to initialise Registered.
int RegisterAll() {
  static std::vector<NamedFile> pngs;
  for (const char* name : {"basn6a08.png", "basi2c08.png", "basn3p08.png", "basn6a16.png"}) {
    pngs.push_back({name, ReadFile(std::string(PNGSUITE_DIR) + "/" + name)});
  }
  pngs.push_back({"generated_2048x2048_rgba.png", GenerateLargePng()});
  for (const NamedFile& png : pngs) {
    benchmark::RegisterBenchmark(("Png/ours/" + png.Name).c_str(), PngOurs, png.File)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Png/reference/" + png.Name).c_str(), PngReference, png.File)
        ->Unit(benchmark::kMicrosecond);
  }
  static const Bytes jpeg = GenerateLargeJpeg();
  benchmark::RegisterBenchmark("Jpeg/ours/generated_4000x3000.jpg", JpegOurs, jpeg)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Jpeg/pane/generated_4000x3000.jpg", JpegPane, jpeg)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Jpeg/reference/generated_4000x3000.jpg", JpegReference, jpeg)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

// Initialising this constant runs the registration during start-up, so the benchmarks are known to
// the library before main begins.
const int Registered = RegisterAll();

}  // namespace
