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
// Only a marker: a cut-short failure is reported as PngCutShortError.
constexpr const char* EndOfDataMessage = "end of PNG data";
constexpr const char* RowLengthMessage = "libpng did not decode to 4 bytes per pixel";

struct PngSession {
  std::span<const std::uint8_t> File;
  std::size_t ReadOffset = 0;
  bool CutShort = false;
  char Message[MessageCapacity] = {};

  png_structp Png = nullptr;
  png_infop Info = nullptr;

  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  std::size_t RowBytes = 0;

  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
  explicit PngSession(std::span<const std::uint8_t> file) : File(file) {}
  ~PngSession() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

PngSession& SessionOf(png_structp png) {
  return *static_cast<PngSession*>(png_get_io_ptr(png));
}

extern "C" void OnPngError(png_structp png, png_const_charp message) {
  PngSession& session = SessionOf(png);
  std::strncpy(session.Message, message ? message : "", MessageCapacity - 1);
  png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {
  // Warnings leave a usable picture; the reader has nowhere to show them.
}

extern "C" void ReadFromSpan(png_structp png, png_bytep data, size_t length) {
  PngSession& session = SessionOf(png);
  const std::size_t left = session.File.size() - session.ReadOffset;
  if (length > left) {
    session.CutShort = true;
    png_error(png, EndOfDataMessage);
  }
  std::memcpy(data, session.File.data() + session.ReadOffset, length);
  session.ReadOffset += length;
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
    png_set_gamma(png, png_limits::DisplayGamma, fileGamma);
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
bool ReadHeaderInFrame(PngSession& session) {
  session.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning);
  if (!session.Png) {
    std::strncpy(session.Message, LibpngStartFailedMessage, MessageCapacity - 1);
    return false;
  }
  if (setjmp(png_jmpbuf(session.Png))) return false;

  session.Info = png_create_info_struct(session.Png);
  if (!session.Info) png_error(session.Png, "out of memory");
  png_set_read_fn(session.Png, &session, ReadFromSpan);

  png_set_user_limits(session.Png, png_limits::MaxDimension, png_limits::MaxDimension);
  // A bad CRC fails on every chunk: critical ones by default, ancillary
  // ones because we ask for it (libpng would otherwise warn and drop them).
  png_set_crc_action(session.Png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  // Unknown ancillary chunks are skipped (after their CRC is checked) and
  // unknown critical ones fail: that is libpng's default. cHRM is treated
  // as unknown and dropped, so its colour primaries never touch the pixels.
  png_set_keep_unknown_chunks(session.Png, PNG_HANDLE_CHUNK_NEVER, ChunkNameCHRM, 1);

  png_read_info(session.Png, session.Info);
  ChooseTransforms(session.Png, session.Info);
  png_read_update_info(session.Png, session.Info);

  session.Width = png_get_image_width(session.Png, session.Info);
  session.Height = png_get_image_height(session.Png, session.Info);
  session.RowBytes = png_get_rowbytes(session.Png, session.Info);
  return true;
}

// Frame 2: inflate every row into place, then read on to IEND so that a
// file cut short after its image data, or a bad chunk after it, still fails.
bool ReadRowsInFrame(PngSession& session, png_bytepp rows) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  png_read_image(session.Png, rows);
  png_read_end(session.Png, nullptr);
  return true;
}

[[noreturn]] void ThrowFailure(const PngSession& session) {
  if (session.CutShort) throw PngCutShortError();
  throw PngMalformedError(session.Message);
}

}  // namespace

PngPicture ReadPng(std::span<const std::uint8_t> file) {
  PngSession session(file);
  if (!ReadHeaderInFrame(session)) ThrowFailure(session);

  const std::size_t pixelCount = static_cast<std::size_t>(session.Width) * session.Height;
  if (pixelCount > png_limits::MaxDecodedBytes / sizeof(std::uint32_t)) {
    throw PngTooLargeError(session.Width, session.Height);
  }
  if (session.RowBytes != static_cast<std::size_t>(session.Width) * sizeof(std::uint32_t)) {
    throw PngMalformedError(RowLengthMessage);
  }

  PngPicture picture;
  picture.Width = session.Width;
  picture.Height = session.Height;
  picture.Pixels.resize(pixelCount);
  std::vector<png_bytep> rows(session.Height);
  for (png_uint_32 y = 0; y < session.Height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(picture.Pixels.data() + static_cast<std::size_t>(y) * session.Width);
  }
  if (!ReadRowsInFrame(session, rows.data())) ThrowFailure(session);
  return picture;
}
