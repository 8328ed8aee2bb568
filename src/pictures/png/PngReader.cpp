#include "pictures/png/PngReader.h"

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngLimits.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// libpng reports errors by calling our error function, which must not
// return; it longjmps back to the setjmp in png_jmpbuf. A longjmp that skips
// a C++ destructor is undefined, so every setjmp lives in a "frame" function
// below whose locals are all trivially destructible, and which touches only
// the session passed to it. The frames report failure by returning false;
// the C++ caller turns that into an exception once libpng is off the stack.
// For the same reason our callbacks (read, error, warning) never throw.

namespace {

constexpr std::size_t MessageCapacity = 200;
constexpr png_byte ChunkNameCHRM[] = {'c', 'H', 'R', 'M', '\0'};
constexpr const char* LibpngStartFailedMessage = "libpng could not be started";
// Only a marker: a cut-short failure is reported as EPngCutShort.
constexpr const char* EndOfDataMessage = "end of PNG data";
constexpr const char* RowLengthMessage = "libpng did not decode to 4 bytes per pixel";
constexpr const char* ChunkLengthMessage = "PNG chunk length out of range";
constexpr const char* ChunkCrcMessage = "PNG chunk CRC error";
constexpr const char* UnknownCriticalMessage = "unknown critical chunk after the image data";

constexpr std::size_t SignatureSize = 8;
constexpr std::size_t ChunkFrameSize = 12;  // length, type, CRC
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;  // PNG standard, 5.3
constexpr std::size_t PaletteEntries = 256;
// Adam7 (PNG standard, 8.2): where each pass starts and how far apart its
// pixels lie.
struct TAdam7Pass {
  std::uint32_t FirstRow, RowStep, FirstColumn, ColumnStep;
};
constexpr TAdam7Pass Adam7Passes[] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                      {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};
constexpr std::size_t LastAdam7Pass = std::size(Adam7Passes) - 1;

struct TPngSession {
  std::span<const std::uint8_t> FFile;
  std::size_t FReadOffset = 0;
  bool FCutShort = false;
  char FMessage[MessageCapacity] = {};

  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;

  png_uint_32 FWidth = 0;
  png_uint_32 FHeight = 0;
  std::size_t FRowBytes = 0;
  bool FInterlaced = false;
  // A palette picture comes out of libpng as one index byte per pixel and
  // is mapped through FPalette, gamma and tRNS applied to the entries: one
  // look-up per pixel instead of libpng's expansion, swap and filler steps.
  bool FPaletted = false;
  std::uint32_t FPalette[PaletteEntries] = {};

  TPngSession(const TPngSession&) = delete;
  TPngSession& operator=(const TPngSession&) = delete;
  explicit TPngSession(std::span<const std::uint8_t> file) : FFile(file) {}
  ~TPngSession() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
};

TPngSession& SessionOf(png_structp png) {
  return *static_cast<TPngSession*>(png_get_io_ptr(png));
}

extern "C" void OnPngError(png_structp png, png_const_charp message) {
  TPngSession& session = SessionOf(png);
  std::strncpy(session.FMessage, message ? message : "", MessageCapacity - 1);
  png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {
  // Warnings leave a usable picture; the reader has nowhere to show them.
}

extern "C" void ReadFromSpan(png_structp png, png_bytep data, size_t length) {
  TPngSession& session = SessionOf(png);
  const std::size_t left = session.FFile.size() - session.FReadOffset;
  if (length > left) {
    session.FCutShort = true;
    png_error(png, EndOfDataMessage);
  }
  std::memcpy(data, session.FFile.data() + session.FReadOffset, length);
  session.FReadOffset += length;
}

void ChooseTransforms(TPngSession& session) {
  png_structp png = session.FPng;
  png_infop info = session.FInfo;
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);

  session.FInterlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    session.FPaletted = true;
    if (bitDepth < 8) png_set_packing(png);
    return;
  }

  // Only a file's own gAMA is applied; without one the samples are shown as
  // they are. png_set_gamma overrides the file gamma, so hand it the file's.
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) {
    png_set_gamma(png, PngLimits::DisplayGamma, fileGamma);
  }

  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // tRNS on grey or colour names one colour that becomes fully transparent
  // (PNG standard, ISO/IEC 15948, 11.3.2.1).
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // 0xAARRGGBB as a native 32-bit word: bytes B G R A on little-endian,
  // A R G B on big-endian. Opaque pictures get alpha 255.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_swap_alpha(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
  }
}

// The gamma correction libpng applies to 8-bit samples for a file gamma (in
// its fixed point, 100000 for 1.0) and our display gamma, computed as libpng
// 1.6 computes its table, so a palette picture corrected here comes out as
// libpng's own palette expansion would give it: exponent 1 / (file gamma x
// display gamma), rounded to its fixed point; no correction within 0.05 of 1.
void BuildGammaTable(png_fixed_point fileGamma, std::uint8_t (&table)[PaletteEntries]) {
  constexpr double FixedOne = 100000;
  constexpr double Threshold = 5000;
  const double display = std::floor(PngLimits::DisplayGamma * FixedOne + .5);
  const double exponent = std::floor(1E15 / fileGamma / display + .5);
  const bool significant = exponent < FixedOne - Threshold || exponent > FixedOne + Threshold;
  for (std::size_t i = 0; i < PaletteEntries; ++i) {
    double value = static_cast<double>(i);
    if (significant && i > 0 && i < PaletteEntries - 1) value = std::floor(255 * std::pow(value / 255., exponent * .00001) + .5);
    table[i] = static_cast<std::uint8_t>(value);
  }
}

// A tRNS chunk on a palette gives each entry its alpha (11.3.2.1); indices
// beyond the palette come out opaque black, as libpng's own expansion gives
// them.
void BuildPalette(TPngSession& session) {
  std::uint8_t gamma[PaletteEntries];
  png_fixed_point fileGamma = 0;
  if (!png_get_gAMA_fixed(session.FPng, session.FInfo, &fileGamma) || fileGamma <= 0) fileGamma = 0;
  if (fileGamma > 0) {
    BuildGammaTable(fileGamma, gamma);
  } else {
    for (std::size_t i = 0; i < PaletteEntries; ++i) gamma[i] = static_cast<std::uint8_t>(i);
  }
  png_colorp palette = nullptr;
  int colours = 0;
  png_get_PLTE(session.FPng, session.FInfo, &palette, &colours);
  png_bytep alpha = nullptr;
  int alphas = 0;
  if (png_get_valid(session.FPng, session.FInfo, PNG_INFO_tRNS)) {
    png_get_tRNS(session.FPng, session.FInfo, &alpha, &alphas, nullptr);
  }
  for (std::size_t i = 0; i < PaletteEntries; ++i) {
    const int index = static_cast<int>(i);
    const std::uint32_t a = index < alphas ? alpha[i] : 0xFFu;
    std::uint32_t rgb = 0;
    if (index < colours) {
      rgb = std::uint32_t{gamma[palette[i].red]} << 16 | std::uint32_t{gamma[palette[i].green]} << 8 |
            gamma[palette[i].blue];
    }
    session.FPalette[i] = a << 24 | rgb;
  }
}

// Frame 1: create libpng, read every chunk up to the first IDAT and fix the
// output format. Leaves size and row length in the session.
bool ReadHeaderInFrame(TPngSession& session) {
  session.FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning);
  if (!session.FPng) {
    std::strncpy(session.FMessage, LibpngStartFailedMessage, MessageCapacity - 1);
    return false;
  }
  if (setjmp(png_jmpbuf(session.FPng))) return false;

  session.FInfo = png_create_info_struct(session.FPng);
  if (!session.FInfo) png_error(session.FPng, "out of memory");
  png_set_read_fn(session.FPng, &session, ReadFromSpan);

  png_set_user_limits(session.FPng, PngLimits::MaxDimension, PngLimits::MaxDimension);
  // A bad CRC fails on every chunk: critical ones by default, ancillary
  // ones because we ask for it (libpng would otherwise warn and drop them).
  png_set_crc_action(session.FPng, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  // Unknown ancillary chunks are skipped (after their CRC is checked) and
  // unknown critical ones fail: that is libpng's default. cHRM is treated
  // as unknown and dropped, so its colour primaries never touch the pixels.
  png_set_keep_unknown_chunks(session.FPng, PNG_HANDLE_CHUNK_NEVER, ChunkNameCHRM, 1);

  png_read_info(session.FPng, session.FInfo);
  ChooseTransforms(session);
  png_read_update_info(session.FPng, session.FInfo);
  if (session.FPaletted) BuildPalette(session);

  session.FWidth = png_get_image_width(session.FPng, session.FInfo);
  session.FHeight = png_get_image_height(session.FPng, session.FInfo);
  session.FRowBytes = png_get_rowbytes(session.FPng, session.FInfo);
  return true;
}

// Frame 2: one row. Without libpng's interlace handling an interlaced
// picture comes as its seven reduced pictures, one after the other.
bool ReadRowInFrame(TPngSession& session, png_bytep row) {
  if (setjmp(png_jmpbuf(session.FPng))) return false;
  png_read_row(session.FPng, row, nullptr);
  return true;
}

// Frame 3: read on to IEND so that a file cut short after its image data, or
// a bad chunk after it, still fails.
bool ReadEndInFrame(TPngSession& session) {
  if (setjmp(png_jmpbuf(session.FPng))) return false;
  png_read_end(session.FPng, nullptr);
  return true;
}

[[noreturn]] void ThrowFailure(const TPngSession& session) {
  if (session.FCutShort) throw EPngCutShort();
  throw EPngMalformed(session.FMessage);
}

void ReadHeader(TPngSession& session) {
  if (!ReadHeaderInFrame(session)) ThrowFailure(session);
  const std::size_t pixelCount = static_cast<std::size_t>(session.FWidth) * session.FHeight;
  if (pixelCount > PngLimits::MaxDecodedBytes / sizeof(std::uint32_t)) {
    throw EPngTooLarge(session.FWidth, session.FHeight);
  }
  const std::size_t pixelBytes = session.FPaletted ? 1 : sizeof(std::uint32_t);
  if (session.FRowBytes != static_cast<std::size_t>(session.FWidth) * pixelBytes) {
    throw EPngMalformed(RowLengthMessage);
  }
}

// Puts `count` decoded pixels of a row, `step` apart from `first`, into the
// sink's row.
void PlacePixels(const TPngSession& session, const std::uint8_t* decoded, std::uint32_t count,
                 std::uint32_t* row, std::uint32_t first, std::uint32_t step) {
  std::uint32_t* out = row + first;
  if (session.FPaletted) {
    for (std::uint32_t i = 0; i < count; ++i, out += step) *out = session.FPalette[decoded[i]];
  } else if (step == 1) {
    std::memcpy(out, decoded, std::size_t{count} * sizeof(std::uint32_t));
  } else {
    for (std::uint32_t i = 0; i < count; ++i, out += step) std::memcpy(out, decoded + std::size_t{i} * 4, 4);
  }
}

// How many of a pass's pixels, `step` apart from `first`, fall below `limit`.
std::uint32_t CountBelow(std::uint32_t limit, std::uint32_t first, std::uint32_t step, std::uint32_t available) {
  if (limit <= first) return 0;
  return std::min(available, (limit - first + step - 1) / step);
}

void DecodeRows(TPngSession& session, TRowSink& sink) {
  const std::uint32_t width = std::min<std::uint32_t>(sink.Width(), session.FWidth);
  const std::uint32_t height = std::min<std::uint32_t>(sink.Height(), session.FHeight);
  const bool whole = width == session.FWidth && height == session.FHeight;
  std::vector<std::uint8_t> scratch(session.FRowBytes);
  if (!session.FInterlaced) {
    // A full-width row of 32-bit pixels is what libpng writes: straight in.
    const bool direct = !session.FPaletted && width == session.FWidth;
    for (std::uint32_t y = 0; y < height; ++y) {
      if (sink.StopRequested()) return;
      std::uint32_t* row = sink.Row(y);
      if (direct) {
        if (!ReadRowInFrame(session, reinterpret_cast<png_bytep>(row))) ThrowFailure(session);
      } else {
        if (!ReadRowInFrame(session, scratch.data())) ThrowFailure(session);
        PlacePixels(session, scratch.data(), width, row, 0, 1);
      }
      sink.RowsFinished(y + 1);
    }
  } else {
    // Adam7 (PNG standard, 8.2): a pixel's value comes from exactly one pass,
    // and the rows of the last pass (every odd row, every column) complete
    // the picture from the top down, so the decode can stop once that pass
    // has passed the visible rows.
    for (std::size_t pass = 0; pass <= LastAdam7Pass; ++pass) {
      const auto [firstRow, rowStep, firstColumn, columnStep] = Adam7Passes[pass];
      const std::uint32_t columns = CountBelow(session.FWidth, firstColumn, columnStep, session.FWidth);
      const std::uint32_t rows = CountBelow(session.FHeight, firstRow, rowStep, session.FHeight);
      if (columns == 0 || rows == 0) continue;  // libpng skips such passes
      const std::uint32_t kept = CountBelow(width, firstColumn, columnStep, columns);
      for (std::uint32_t r = 0; r < rows; ++r) {
        if (sink.StopRequested()) return;
        const std::uint32_t y = firstRow + r * rowStep;
        if (pass == LastAdam7Pass && y >= height) break;
        if (!ReadRowInFrame(session, scratch.data())) ThrowFailure(session);
        if (y >= height) continue;
        PlacePixels(session, scratch.data(), kept, sink.Row(y), firstColumn, columnStep);
        if (pass == LastAdam7Pass) sink.RowsFinished(y + 1);
      }
    }
    sink.RowsFinished(height);
  }
  if (whole && !ReadEndInFrame(session)) ThrowFailure(session);
}

std::uint32_t ReadBigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

// The load-time check of everything libpng would check after the first IDAT
// without inflating: each chunk's length, the CRC of each chunk but IDAT, and
// that IEND comes before the data ends. What libpng checks before the first
// IDAT it has checked already. The compressed data and the CRCs of the IDAT
// chunks that carry it are left to the decode, where libpng checks each
// IDAT's CRC as it finishes reading the chunk: they are nearly all of the
// file's bytes, and the decode reads only as many of them as the pane shows.
void CheckChunks(std::span<const std::uint8_t> file) {
  std::size_t at = SignatureSize;
  bool imageData = false;
  for (;;) {
    if (file.size() - at < ChunkFrameSize) throw EPngCutShort();
    const std::uint32_t length = ReadBigEndian(file.data() + at);
    if (length > MaxChunkLength) throw EPngMalformed(ChunkLengthMessage);
    if (file.size() - at - ChunkFrameSize < length) throw EPngCutShort();
    const std::uint8_t* type = file.data() + at + 4;
    const bool isImageData = std::memcmp(type, "IDAT", 4) == 0;
    if (!isImageData) {
      const uLong crc = crc32(crc32(0, nullptr, 0), type, static_cast<uInt>(length + 4));
      if (crc != ReadBigEndian(type + 4 + length)) throw EPngMalformed(ChunkCrcMessage);
    }
    if (std::memcmp(type, "IEND", 4) == 0) return;
    const bool critical = (type[0] & 0x20) == 0;  // bit 5 of the first letter (5.4)
    if (isImageData) {
      imageData = true;
    } else if (imageData && critical && std::memcmp(type, "PLTE", 4) != 0 && std::memcmp(type, "IHDR", 4) != 0) {
      throw EPngMalformed(UnknownCriticalMessage);
    }
    at += ChunkFrameSize + length;
  }
}

// ReadPng's sink: the whole picture, nothing to report, never stops.
class TPictureSink : public TRowSink {
public:
  explicit TPictureSink(TPngPicture& picture) : FPicture(picture) {}
  std::uint32_t Width() const override { return FPicture.FWidth; }
  std::uint32_t Height() const override { return FPicture.FHeight; }
  std::uint32_t* Row(std::uint32_t y) override { return FPicture.FPixels.data() + std::size_t{y} * FPicture.FWidth; }
  void RowsFinished(std::uint32_t) override {}
  bool StopRequested() const override { return false; }

private:
  TPngPicture& FPicture;
};

}  // namespace

TPngPicture ReadPng(std::span<const std::uint8_t> file) {
  TPngSession session(file);
  ReadHeader(session);
  TPngPicture picture;
  picture.FWidth = session.FWidth;
  picture.FHeight = session.FHeight;
  picture.FPixels.resize(static_cast<std::size_t>(session.FWidth) * session.FHeight);
  TPictureSink sink(picture);
  DecodeRows(session, sink);
  return picture;
}

TPngSource LoadPng(TSharedBytes file) {
  TPngSession session(file.Span());
  ReadHeader(session);
  CheckChunks(file.Span());
  return TPngSource(std::move(file), session.FWidth, session.FHeight);
}

TPngSource LoadPng(std::span<const std::uint8_t> file) { return LoadPng(TSharedBytes::CopyOf(file)); }

void DecodePngPart(const TPngSource& source, TRowSink& sink) {
  TPngSession session(source.Bytes().Span());
  ReadHeader(session);
  DecodeRows(session, sink);
}
