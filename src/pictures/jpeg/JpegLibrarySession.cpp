#include "pictures/jpeg/JpegLibrarySession.h"

#include "pictures/jpeg/JpegErrors.h"
#include "pictures/jpeg/JpegLimits.h"
#include "pictures/jpeg/JpegPixels.h"

#include <algorithm>
#include <vector>

namespace {

using ErrorManager = JpegLibrarySession::ErrorManager;

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->MessageCode = info->err->msg_code;
  std::longjmp(errors->Jump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {}
extern "C" void OnJpegOutput(j_common_ptr) {}

bool IsFourComponentInk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Frame: create the decompressor and read up to the first scan.
bool ReadHeaderInFrame(jpeg_decompress_struct& info, ErrorManager& errors,
                       std::span<const std::uint8_t> file) {
  if (setjmp(errors.Jump)) return false;
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = jpeg_limits::MaxDecoderWorkingBytes;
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
bool DecodeRowsInFrame(jpeg_decompress_struct& info, ErrorManager& errors, JpegPixels& pixels,
                       JSAMPLE* inkRow) {
  if (setjmp(errors.Jump)) return false;
  jpeg_start_decompress(&info);
  JSAMPROW rows[jpeg_limits::RowsPerRead];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    JDIMENSION got = 0;
    if (inkRow) {
      rows[0] = inkRow;
      got = jpeg_read_scanlines(&info, rows, 1);
      if (got == 1) InkRowToRgb(inkRow, pixels.Row(first), info.output_width, info.saw_Adobe_marker);
    } else {
      const JDIMENSION wanted = std::min<JDIMENSION>(jpeg_limits::RowsPerRead, info.output_height - first);
      for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = pixels.Row(first + i);
      got = jpeg_read_scanlines(&info, rows, wanted);
    }
    if (got == 0) break;  // cannot happen with an in-memory source; never spin
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

JpegLibrarySession::JpegLibrarySession(std::span<const std::uint8_t> file) : FFile(file) {
  FInfo.err = jpeg_std_error(&FErrors.Base);
  FErrors.Base.error_exit = OnJpegError;
  FErrors.Base.emit_message = OnJpegMessage;
  FErrors.Base.output_message = OnJpegOutput;
}

// Safe also when jpeg_create_decompress never ran or failed: FInfo starts
// zeroed and jpeg_destroy skips a null memory manager.
JpegLibrarySession::~JpegLibrarySession() { jpeg_destroy_decompress(&FInfo); }

JpegHeader JpegLibrarySession::ReadHeader() {
  if (!ReadHeaderInFrame(FInfo, FErrors, FFile)) throw JpegLibraryError(FErrors.MessageCode);
  JpegHeader header;
  header.Width = FInfo.image_width;
  header.Height = FInfo.image_height;
  header.Grey = FInfo.jpeg_color_space == JCS_GRAYSCALE;
  header.Progressive = FInfo.progressive_mode;
  if (JpegPixels::RowStrideFor(header.Width) * header.Height > jpeg_limits::MaxDecodedBytes) {
    throw JpegTooLargeError(header.Width, header.Height);
  }
  return header;
}

bool JpegLibrarySession::DecodeInto(JpegPixels& pixels) {
  // libjpeg-turbo expands grey to RGB itself, but has no ink-to-RGB
  // conversion: ink pictures are decoded as CMYK and converted here.
  const bool ink = IsFourComponentInk(FInfo.jpeg_color_space);
  FInfo.out_color_space = ink ? JCS_CMYK : JCS_RGB;
  std::vector<JSAMPLE> inkRow(ink ? static_cast<std::size_t>(FInfo.image_width) * 4 : 0);
  return DecodeRowsInFrame(FInfo, FErrors, pixels, ink ? inkRow.data() : nullptr);
}
