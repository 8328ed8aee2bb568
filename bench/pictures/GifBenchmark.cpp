// Decode plus composition to ARGB of every frame: our reader and canvas
// against giflib's DGifSlurp followed by the same composition rules, on the
// same bytes in the same run. Ratio to aim for: ours / giflib <= 1.0.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/gif/GifReader.h"
#include "pictures/gif/TGifCanvas.h"

namespace {

// Times two decoders on identical bytes, each pass going from compressed data to the composed
// canvas of the last frame. Register adds an "ours/" and a "giflib/" benchmark for each input name
// while static objects are initialised, before main starts running them. Both fetch their bytes
// through Input, which loads a suite file or builds the generated picture once and keeps it, so
// that work stays out of the timed loops. The giflib side needs its own memory reader and
// composition code, since giflib delivers frames as colour indices.
const std::string SuiteDir = std::string(PROJECT2_SHARED_DIR) + "/gif-test-suite/";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real (dictionary-building) LZW encoder, so the generated file looks like
// what ordinary encoders write.
std::vector<std::uint8_t> EncodeLzw(int minimumCodeSize, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  // Codes are packed from the lowest bit up. With 9-bit codes, 256 sends byte 0x00 and leaves one
  // bit set; 97 after it makes 1 | 97 << 1 = 195, sends that and leaves two bits. At most 7 bits
  // wait here, so a 12-bit code fits easily in 32.
  auto emit = [&](unsigned code, int width) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      out.push_back(std::uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  const unsigned clear = 1u << minimumCodeSize;
  // A flat tree of strings: the entry for a code and a next byte holds the code of the longer
  // string. Zero can mean "none" because new codes start above the clear and end codes.
  std::vector<std::uint16_t> child(4096 * 256, 0);  // (code, byte) -> code, 0 = none
  // clear + 1 is the end code, so with a minimum size of 8 the first free code is 258.
  unsigned next = clear + 2;
  int width = minimumCodeSize + 1;
  emit(clear, width);
  // The input must hold at least one pixel.
  unsigned current = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const std::uint8_t p = pixels[i];
    const std::uint16_t found = child[current * 256 + p];
    if (found) {
      current = found;
      continue;
    }
    emit(current, width);
    if (next < 4096) {
      child[current * 256 + p] = std::uint16_t(next);
      // The width grows as soon as a code needing it exists: once 512 is assigned, the next code
      // sent takes 10 bits. The decoder's table runs one entry behind and reaches its own limit at
      // the same point. At 12 bits the width stays put.
      if (next == (1u << width) && width < 12) ++width;
      ++next;
    } else {
      // With all 4096 codes used, the clear code goes out at the old width, since the decoder
      // resets its width only after reading it.
      emit(clear, width);
      std::fill(child.begin(), child.end(), 0);
      next = clear + 2;
      width = minimumCodeSize + 1;
    }
    // The pixel that broke the match was not part of the code just sent, so it begins the next
    // string.
    current = p;
  }
  emit(current, width);
  emit(clear + 1, width);
  // The last byte is filled up with zero bits.
  if (count > 0) out.push_back(std::uint8_t(bits));
  return out;
}

// 1024 x 1024, 256 colours, a full first frame and smaller frames over it with
// all three disposal methods and a transparent colour.
std::vector<std::uint8_t> LargeGif() {
  constexpr int Size = 1024;
  std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
  // GIF stores numbers low byte first: 1024 becomes 0x00, 0x04.
  auto word = [&](int v) {
    f.push_back(std::uint8_t(v));
    f.push_back(std::uint8_t(v >> 8));
  };
  word(Size);
  word(Size);
  // The low three bits of the packed byte are 7, announcing 2^(7+1) = 256 colours, so the loop
  // below must write exactly that many.
  f.insert(f.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
  f.insert(f.end(), {0x21, 0xFF, 11});
  const char netscape[] = "NETSCAPE2.0";
  f.insert(f.end(), netscape, netscape + 11);
  f.insert(f.end(), {3, 1, 0, 0, 0});
  struct TPart {
    int FLeft, FTop, FWidth, FHeight, FDisposal;
  };
  // The parts stay inside the 1024 x 1024 screen; the third, for example, ends at 300 + 700 = 1000
  // across and 200 + 800 = 1000 down.
  const TPart parts[] = {{0, 0, Size, Size, 1}, {100, 100, 600, 600, 2}, {300, 200, 700, 800, 3},
                         {0, 0, Size, Size, 1}, {50, 500, 900, 500, 0},  {0, 0, Size, Size, 1}};
  int seed = 1;
  for (const TPart& part : parts) {
    // The disposal sits above the low bit that switches transparency on: disposal 2 gives 2 << 2 |
    // 1 = 9. Index 17 is the transparent one.
    f.insert(f.end(), {0x21, 0xF9, 4, std::uint8_t((part.FDisposal << 2) | 1), 10, 0, 17, 0});
    f.push_back(0x2C);
    word(part.FLeft);
    word(part.FTop);
    word(part.FWidth);
    word(part.FHeight);
    f.push_back(0);
    std::vector<std::uint8_t> pixels(std::size_t(part.FWidth) * std::size_t(part.FHeight));
    for (int y = 0; y < part.FHeight; ++y)
      for (int x = 0; x < part.FWidth; ++x) {
        seed = seed * 1103515245 + 12345;
        // Runs and gradients with some noise, like a rendered picture.
        const int noise = (seed >> 16) & 3;
        pixels[std::size_t(y) * std::size_t(part.FWidth) + std::size_t(x)] = std::uint8_t(((x / 8) + (y / 16) + noise) & 0xFF);
      }
    f.push_back(8);
    const std::vector<std::uint8_t> data = EncodeLzw(8, pixels);
    // A length byte limits a data block to 255 bytes, so 600 bytes go out as 255, 255 and 90. The
    // zero byte after the loop ends the frame's data.
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      f.push_back(std::uint8_t(n));
      f.insert(f.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    f.push_back(0);
  }
  f.push_back(0x3B);
  return f;
}

// Adding an entry can move the others, so a returned reference must not be held across a call with
// a new name. The benchmarks call this once per run, before their loop.
const std::vector<std::uint8_t>& Input(const std::string& name) {
  static std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cache;
  for (const auto& entry : cache)
    if (entry.first == name) return entry.second;
  cache.emplace_back(name, name == "generated-1024" ? LargeGif() : ReadFile(SuiteDir + name + ".gif"));
  return cache.back().second;
}

void Ours(benchmark::State& state, const std::string& name) {
  const std::vector<std::uint8_t>& bytes = Input(name);
  for (auto _ : state) {
    const TGifPicture picture = ReadGif(bytes);
    TGifCanvas canvas(picture);
    for (std::size_t i = 0; i < picture.FFrames.size(); ++i) {
      canvas.DrawFrame(i);
      benchmark::DoNotOptimize(canvas.Pixels().data());
    }
  }
  // Throughput counts compressed input bytes, the same measure as in Giflib.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

struct TMemoryInput {
  const std::vector<std::uint8_t>* FBytes;
  std::size_t FPosition;
};

// giflib's read callback. Near the end it returns fewer bytes than asked for, which tells giflib
// the data has run out. It moves FPosition, so each pass needs a fresh TMemoryInput.
int ReadFromMemory(GifFileType* file, GifByteType* buffer, int length) {
  auto* input = static_cast<TMemoryInput*>(file->UserData);
  const std::size_t n = std::min<std::size_t>(std::size_t(length), input->FBytes->size() - input->FPosition);
  std::memcpy(buffer, input->FBytes->data() + input->FPosition, n);
  input->FPosition += n;
  return int(n);
}

// The same composition rules as TGifCanvas, over giflib's slurped frames:
// a canvas over the frames' region, transparent start, disposal 2 and 3,
// transparent index and indices beyond the table not drawn.
void ComposeGiflib(GifFileType* gif) {
  // The region starts inside out, so the first visible frame sets all four edges. With no visible
  // frame it stays that way and the function returns before allocating anything.
  int left = gif->SWidth, top = gif->SHeight, right = 0, bottom = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    left = std::min(left, std::max(0, d.Left));
    top = std::min(top, std::max(0, d.Top));
    right = std::max(right, std::min(gif->SWidth, d.Left + d.Width));
    bottom = std::max(bottom, std::min(gif->SHeight, d.Top + d.Height));
  }
  if (right <= left || bottom <= top) return;
  const int width = right - left, height = bottom - top;
  std::vector<std::uint32_t> canvas(std::size_t(width) * std::size_t(height), 0);
  std::vector<std::uint32_t> saved;
  int previousDisposal = 0;
  GifImageDesc previous{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const int x0 = std::max(d.Left, left), y0 = std::max(d.Top, top);
    const int x1 = std::min(d.Left + d.Width, right), y1 = std::min(d.Top + d.Height, bottom);
    // The previous frame is disposed of only now, just before the next is drawn, so the canvas
    // handed to DoNotOptimize still shows each frame as composed.
    if (i > 0) {
      const int px0 = std::max(previous.Left, left), py0 = std::max(previous.Top, top);
      const int px1 = std::min(previous.Left + previous.Width, right), py1 = std::min(previous.Top + previous.Height, bottom);
      if (previousDisposal == DISPOSE_BACKGROUND)
        for (int y = py0; y < py1; ++y)
          std::fill_n(&canvas[std::size_t(y - top) * std::size_t(width) + std::size_t(px0 - left)], px1 - px0, 0u);
      else if (previousDisposal == DISPOSE_PREVIOUS)
        for (int y = py0; y < py1; ++y)
          std::memcpy(&canvas[std::size_t(y - top) * std::size_t(width) + std::size_t(px0 - left)],
                      &saved[std::size_t(y - py0) * std::size_t(px1 - px0)], std::size_t(px1 - px0) * 4);
    }
    GraphicsControlBlock gcb{};
    // A zeroed block would make index 0 transparent, so "none" is set first for frames that carry
    // no control extension.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    // The copy is taken after the previous frame's disposal and before this frame is drawn; any
    // other order would restore the wrong pixels. It holds just the clipped rectangle, row after
    // row, and the restoring code derives the same rectangle from `previous`.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS && x1 > x0) {
      saved.resize(std::size_t(x1 - x0) * std::size_t(y1 - y0));
      for (int y = y0; y < y1; ++y)
        std::memcpy(&saved[std::size_t(y - y0) * std::size_t(x1 - x0)],
                    &canvas[std::size_t(y - top) * std::size_t(width) + std::size_t(x0 - left)], std::size_t(x1 - x0) * 4);
    }
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (map && x1 > x0 && y1 > y0) {
      // Zero means "leave the canvas pixel alone". Opaque black is 0xFF000000, so it is still
      // drawn, while the transparent index and indices past the table keep zero.
      std::array<std::uint32_t, 256> colors{};
      for (int c = 0; c < map->ColorCount && c < 256; ++c)
        colors[std::size_t(c)] = 0xFF000000u | std::uint32_t(map->Colors[c].Red) << 16 |
                                 std::uint32_t(map->Colors[c].Green) << 8 | map->Colors[c].Blue;
      if (gcb.TransparentColor >= 0 && gcb.TransparentColor < 256) colors[std::size_t(gcb.TransparentColor)] = 0;
      for (int y = y0; y < y1; ++y) {
        // Source rows are as wide as the whole frame even when it is clipped, so the stride is
        // d.Width and the start skips the columns left of x0.
        const GifByteType* src = &image.RasterBits[std::size_t(y - d.Top) * std::size_t(d.Width) + std::size_t(x0 - d.Left)];
        std::uint32_t* dst = &canvas[std::size_t(y - top) * std::size_t(width) + std::size_t(x0 - left)];
        for (int x = 0; x < x1 - x0; ++x)
          if (const std::uint32_t c = colors[src[x]]) dst[x] = c;
      }
    }
    benchmark::DoNotOptimize(canvas.data());
    previous = d;
    previousDisposal = gcb.DisposalMode;
  }
}

void Giflib(benchmark::State& state, const std::string& name) {
  const std::vector<std::uint8_t>& bytes = Input(name);
  for (auto _ : state) {
    TMemoryInput input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("giflib could not read the file");
      if (gif) DGifCloseFile(gif, &error);
      break;
    }
    ComposeGiflib(gif);
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// max-codes is left out: giflib refuses it (its table handling differs once
// the 4096 codes are used up), while we read it.
const char* const Files[] = {"generated-1024", "4095-codes", "large-codes", "high-color", "max-width", "animation"};

// The return value exists only to give Registered an initialiser, which is what makes this run
// before main.
int Register() {
  for (const char* file : Files) {
    benchmark::RegisterBenchmark((std::string("ours/") + file).c_str(), Ours, std::string(file));
    benchmark::RegisterBenchmark((std::string("giflib/") + file).c_str(), Giflib, std::string(file));
  }
  return 0;
}
const int Registered = Register();

}  // namespace

BENCHMARK_MAIN();
