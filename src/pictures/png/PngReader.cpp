#include "pictures/png/PngReader.h"

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngLimits.h"

#include <png.h>

#include <bit>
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

void ChooseTransforms(png_structp png, png_infop info) {
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // tRNS on grey or colour names one colour that becomes fully transparent;
  // on a palette it gives each entry its alpha (PNG standard, ISO/IEC 15948, 11.3.2.1).
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }

  // Only a file's own gAMA is applied; without one the samples are shown as
  // they are. png_set_gamma overrides the file gamma, so hand it the file's.
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) {
    png_set_gamma(png, PngLimits::DisplayGamma, fileGamma);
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
  png_set_interlace_handling(png);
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
  ChooseTransforms(session.FPng, session.FInfo);
  png_read_update_info(session.FPng, session.FInfo);

  session.FWidth = png_get_image_width(session.FPng, session.FInfo);
  session.FHeight = png_get_image_height(session.FPng, session.FInfo);
  session.FRowBytes = png_get_rowbytes(session.FPng, session.FInfo);
  return true;
}

// Frame 2: inflate every row into place, then read on to IEND so that a
// file cut short after its image data, or a bad chunk after it, still fails.
bool ReadRowsInFrame(TPngSession& session, png_bytepp rows) {
  if (setjmp(png_jmpbuf(session.FPng))) return false;
  png_read_image(session.FPng, rows);
  png_read_end(session.FPng, nullptr);
  return true;
}

[[noreturn]] void ThrowFailure(const TPngSession& session) {
  if (session.FCutShort) throw EPngCutShort();
  throw EPngMalformed(session.FMessage);
}

}  // namespace

TPngPicture ReadPng(std::span<const std::uint8_t> file) {
  TPngSession session(file);
  if (!ReadHeaderInFrame(session)) ThrowFailure(session);

  const std::size_t pixelCount = static_cast<std::size_t>(session.FWidth) * session.FHeight;
  if (pixelCount > PngLimits::MaxDecodedBytes / sizeof(std::uint32_t)) {
    throw EPngTooLarge(session.FWidth, session.FHeight);
  }
  if (session.FRowBytes != static_cast<std::size_t>(session.FWidth) * sizeof(std::uint32_t)) {
    throw EPngMalformed(RowLengthMessage);
  }

  TPngPicture picture;
  picture.FWidth = session.FWidth;
  picture.FHeight = session.FHeight;
  picture.FPixels.resize(pixelCount);
  std::vector<png_bytep> rows(session.FHeight);
  for (png_uint_32 y = 0; y < session.FHeight; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(picture.FPixels.data() + static_cast<std::size_t>(y) * session.FWidth);
  }
  if (!ReadRowsInFrame(session, rows.data())) ThrowFailure(session);
  return picture;
}
