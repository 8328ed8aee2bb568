#include "pictures/jpeg/TJpegLibrarySession.h"

#include "pictures/jpeg/JpegErrors.h"
#include "pictures/jpeg/JpegLimits.h"
#include "pictures/jpeg/TJpegPixels.h"
#include "pictures/TRowSink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

using TErrorManager = TJpegLibrarySession::TErrorManager;

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  errors->FMessageCode = info->err->msg_code;
  std::longjmp(errors->FJump, 1);
}

// Called by libjpeg as it works, in particular while it takes in every scan
// of a progressive picture before the first row: a stop request ends the
// decode there through the error path, marked as no error.
extern "C" void OnJpegProgress(j_common_ptr info) {
  auto* progress = reinterpret_cast<TJpegLibrarySession::TProgress*>(info->progress);
  if (!progress->FSink || !progress->FSink->StopRequested()) return;
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  errors->FStopped = true;
  std::longjmp(errors->FJump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {}
extern "C" void OnJpegOutput(j_common_ptr) {}

bool IsFourComponentInk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Frame: create the decompressor and read up to the first scan.
bool ReadHeaderInFrame(jpeg_decompress_struct& info, TErrorManager& errors,
                       std::span<const std::uint8_t> file) {
  if (setjmp(errors.FJump)) return false;
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = JpegLimits::MaxDecoderWorkingBytes;
  // jpeg_mem_src itself fails (JERR_INPUT_EMPTY) on zero bytes.
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  return true;
}

// Ink (CMYK, or YCCK that libjpeg turns into CMYK) to RGB, the simple way:
// each colour is what its ink and black leave of white. Adobe's encoders
// store the ink values inverted and say so with an APP14 marker.
void InkRowToRgb(const JSAMPLE* ink, std::uint8_t* rgb, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, ink += 4, rgb += 3) {
    const unsigned k = inverted ? ink[3] : 255u - ink[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned left = inverted ? ink[c] : 255u - ink[c];
      rgb[c] = static_cast<std::uint8_t>((left * k + 127) / 255);
    }
  }
}

// 32-bit pixels 0xAARRGGBB in native order, alpha 255: libjpeg-turbo writes
// them itself for colour and grey.
constexpr J_COLOR_SPACE PixelWordSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

void InkRowToPixels(const JSAMPLE* ink, std::uint32_t* pixels, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, ink += 4) {
    const unsigned k = inverted ? ink[3] : 255u - ink[3];
    std::uint32_t pixel = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const unsigned left = inverted ? ink[c] : 255u - ink[c];
      pixel |= ((left * k + 127) / 255) << (16 - 8 * c);
    }
    pixels[x] = pixel;
  }
}

// Frame: decode the sink's part. Only the columns shown are asked for, with
// one iMCU to spare: libjpeg's smooth upsampling treats a cropped edge as the
// picture's edge, and the spare columns keep that edge out of sight, so the
// part equals the same corner of a full decode. Rows stop below the part;
// when the part is the whole picture it reads on to EOI.
bool DecodePartInFrame(jpeg_decompress_struct& info, TErrorManager& errors, TRowSink& sink, JSAMPLE* scratch,
                       std::size_t scratchStride) {
  if (setjmp(errors.FJump)) return false;
  jpeg_start_decompress(&info);
  const JDIMENSION width = std::min<JDIMENSION>(sink.Width(), info.output_width);
  const JDIMENSION height = std::min<JDIMENSION>(sink.Height(), info.output_height);
  const bool whole = width == info.output_width && height == info.output_height;
  const JDIMENSION spare = static_cast<JDIMENSION>(info.max_h_samp_factor * DCTSIZE);
  if (info.output_width - width > spare) {
    JDIMENSION left = 0;
    JDIMENSION cropped = width + spare;
    jpeg_crop_scanline(&info, &left, &cropped);
  }
  const bool ink = info.out_color_space == JCS_CMYK;
  const bool direct = !ink && info.output_width == width;
  JSAMPROW rows[JpegLimits::RowsPerRead];
  while (info.output_scanline < height) {
    if (sink.StopRequested()) return true;
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION wanted = std::min<JDIMENSION>(JpegLimits::RowsPerRead, height - first);
    for (JDIMENSION i = 0; i < wanted; ++i) {
      rows[i] = direct ? reinterpret_cast<JSAMPROW>(sink.Row(first + i)) : scratch + i * scratchStride;
    }
    const JDIMENSION got = jpeg_read_scanlines(&info, rows, wanted);
    if (got == 0) break;  // cannot happen with an in-memory source; never spin
    for (JDIMENSION i = 0; i < got && !direct; ++i) {
      if (ink) {
        InkRowToPixels(rows[i], sink.Row(first + i), width, info.saw_Adobe_marker);
      } else {
        std::memcpy(sink.Row(first + i), rows[i], std::size_t{width} * 4);
      }
    }
    sink.RowsFinished(first + got);
  }
  if (whole) jpeg_finish_decompress(&info);
  return true;
}

// Frame: decode every row, then read on to EOI.
bool DecodeRowsInFrame(jpeg_decompress_struct& info, TErrorManager& errors, TJpegPixels& pixels,
                       JSAMPLE* inkRow) {
  if (setjmp(errors.FJump)) return false;
  jpeg_start_decompress(&info);
  JSAMPROW rows[JpegLimits::RowsPerRead];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    JDIMENSION got = 0;
    if (inkRow) {
      rows[0] = inkRow;
      got = jpeg_read_scanlines(&info, rows, 1);
      if (got == 1) InkRowToRgb(inkRow, pixels.Row(first), info.output_width, info.saw_Adobe_marker);
    } else {
      const JDIMENSION wanted = std::min<JDIMENSION>(JpegLimits::RowsPerRead, info.output_height - first);
      for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = pixels.Row(first + i);
      got = jpeg_read_scanlines(&info, rows, wanted);
    }
    if (got == 0) break;  // cannot happen with an in-memory source; never spin
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

TJpegLibrarySession::TJpegLibrarySession(std::span<const std::uint8_t> file) : FFile(file) {
  FInfo.err = jpeg_std_error(&FErrors.FBase);
  FErrors.FBase.error_exit = OnJpegError;
  FErrors.FBase.emit_message = OnJpegMessage;
  FErrors.FBase.output_message = OnJpegOutput;
}

// Safe also when jpeg_create_decompress never ran or failed: FInfo starts
// zeroed and jpeg_destroy skips a null memory manager.
TJpegLibrarySession::~TJpegLibrarySession() { jpeg_destroy_decompress(&FInfo); }

TJpegHeader TJpegLibrarySession::ReadHeader() {
  if (!ReadHeaderInFrame(FInfo, FErrors, FFile)) throw EJpegLibraryError(FErrors.FMessageCode);
  TJpegHeader header;
  header.FWidth = FInfo.image_width;
  header.FHeight = FInfo.image_height;
  header.FGrey = FInfo.jpeg_color_space == JCS_GRAYSCALE;
  header.FProgressive = FInfo.progressive_mode;
  if (TJpegPixels::RowStrideFor(header.FWidth) * header.FHeight > JpegLimits::MaxDecodedBytes) {
    throw EJpegTooLarge(header.FWidth, header.FHeight);
  }
  return header;
}

bool TJpegLibrarySession::DecodePart(TRowSink& sink) {
  const bool ink = IsFourComponentInk(FInfo.jpeg_color_space);
  FInfo.out_color_space = ink ? JCS_CMYK : PixelWordSpace;
  FProgress.FBase.progress_monitor = OnJpegProgress;
  FProgress.FSink = &sink;
  FInfo.progress = &FProgress.FBase;
  // Every row of the part passes through here unless libjpeg writes the
  // sink's rows itself; 4 bytes a pixel, also for ink.
  const std::size_t stride = std::size_t{FInfo.image_width} * 4;
  std::vector<JSAMPLE> scratch(stride * JpegLimits::RowsPerRead);
  return DecodePartInFrame(FInfo, FErrors, sink, scratch.data(), stride);
}

bool TJpegLibrarySession::DecodeInto(TJpegPixels& pixels) {
  // libjpeg-turbo expands grey to RGB itself, but has no ink-to-RGB
  // conversion: ink pictures are decoded as CMYK and converted here.
  const bool ink = IsFourComponentInk(FInfo.jpeg_color_space);
  FInfo.out_color_space = ink ? JCS_CMYK : JCS_RGB;
  std::vector<JSAMPLE> inkRow(ink ? static_cast<std::size_t>(FInfo.image_width) * 4 : 0);
  return DecodeRowsInFrame(FInfo, FErrors, pixels, ink ? inkRow.data() : nullptr);
}
