#include "pictures/jpeg/TJpegLibrarySession.h"

#include "pictures/jpeg/JpegErrors.h"
#include "pictures/jpeg/JpegLimits.h"
#include "pictures/jpeg/TJpegPixels.h"

#include <algorithm>
#include <vector>

namespace {

using TErrorManager = TJpegLibrarySession::TErrorManager;

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  errors->FMessageCode = info->err->msg_code;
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

bool TJpegLibrarySession::DecodeInto(TJpegPixels& pixels) {
  // libjpeg-turbo expands grey to RGB itself, but has no ink-to-RGB
  // conversion: ink pictures are decoded as CMYK and converted here.
  const bool ink = IsFourComponentInk(FInfo.jpeg_color_space);
  FInfo.out_color_space = ink ? JCS_CMYK : JCS_RGB;
  std::vector<JSAMPLE> inkRow(ink ? static_cast<std::size_t>(FInfo.image_width) * 4 : 0);
  return DecodeRowsInFrame(FInfo, FErrors, pixels, ink ? inkRow.data() : nullptr);
}
