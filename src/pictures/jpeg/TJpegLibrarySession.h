#pragma once
// One use of libjpeg's decompressor over a byte span, with its error handling
// replaced. Internal to the JPEG reader.
//
// libjpeg's error_exit must not return, so ours records the message code and
// longjmps back to a setjmp. A longjmp that skips a C++ destructor is
// undefined; so each setjmp sits in a frame function (TJpegLibrarySession.cpp)
// whose locals are all trivially destructible, the frames report failure by
// returning false, and the caller throws EJpegLibraryError only once libjpeg
// is off the stack. Warnings (emit_message, output_message) are dropped: a
// damaged picture is completed the way libjpeg completes it.

#include "pictures/jpeg/TJpegHeader.h"

#include <cstddef>
#include <cstdint>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <span>

#include <jpeglib.h>

class TJpegPixels;
class TRowSink;

class TJpegLibrarySession {
public:
  explicit TJpegLibrarySession(std::span<const std::uint8_t> file);
  ~TJpegLibrarySession();
  TJpegLibrarySession(const TJpegLibrarySession&) = delete;
  TJpegLibrarySession& operator=(const TJpegLibrarySession&) = delete;

  // Reads markers up to the first scan (an image is required). Throws
  // EJpegLibraryError, or EJpegTooLarge when the rows would not fit in
  // JpegLimits::MaxDecodedBytes.
  TJpegHeader ReadHeader();

  // After ReadHeader: decodes every row into `pixels` (sized from the
  // header) and reads on to EOI. Returns false on a libjpeg error; then
  // DecodedRows() rows are complete and MessageCode() says what went wrong.
  bool DecodeInto(TJpegPixels& pixels);

  // After ReadHeader: decodes the sink's part to 32-bit pixels (see
  // TRowSink.h), reporting rows as they are finished. Returns false on a
  // libjpeg error; a stop request returns true, with Stopped() set.
  bool DecodePart(TRowSink& sink);
  bool Stopped() const { return FErrors.FStopped; }

  std::uint32_t DecodedRows() const { return FInfo.output_scanline; }
  int MessageCode() const { return FErrors.FMessageCode; }

  struct TErrorManager {
    jpeg_error_mgr FBase;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf FJump;
    int FMessageCode;
    bool FStopped;
  };
  struct TProgress {
    jpeg_progress_mgr FBase;  // first, as for the error manager
    TRowSink* FSink;
  };

private:
  std::span<const std::uint8_t> FFile;
  TErrorManager FErrors{};
  TProgress FProgress{};
  jpeg_decompress_struct FInfo{};
};
