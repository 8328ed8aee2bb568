#pragma once
// One use of libjpeg's decompressor over a byte span, with its error handling
// replaced. Internal to the JPEG reader.
//
// libjpeg's error_exit must not return, so ours records the message code and
// longjmps back to a setjmp. A longjmp that skips a C++ destructor is
// undefined; so each setjmp sits in a frame function (JpegLibrarySession.cpp)
// whose locals are all trivially destructible, the frames report failure by
// returning false, and the caller throws JpegLibraryError only once libjpeg
// is off the stack. Warnings (emit_message, output_message) are dropped: a
// damaged picture is completed the way libjpeg completes it.

#include "pictures/jpeg/JpegHeader.h"

#include <cstddef>
#include <cstdint>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <span>

#include <jpeglib.h>

class JpegPixels;

class JpegLibrarySession {
public:
  explicit JpegLibrarySession(std::span<const std::uint8_t> file);
  ~JpegLibrarySession();
  JpegLibrarySession(const JpegLibrarySession&) = delete;
  JpegLibrarySession& operator=(const JpegLibrarySession&) = delete;

  // Reads markers up to the first scan (an image is required). Throws
  // JpegLibraryError, or JpegTooLargeError when the rows would not fit in
  // jpeg_limits::MaxDecodedBytes.
  JpegHeader ReadHeader();

  // After ReadHeader: decodes every row into `pixels` (sized from the
  // header) and reads on to EOI. Returns false on a libjpeg error; then
  // DecodedRows() rows are complete and MessageCode() says what went wrong.
  bool DecodeInto(JpegPixels& pixels);

  std::uint32_t DecodedRows() const { return FInfo.output_scanline; }
  int MessageCode() const { return FErrors.MessageCode; }

  struct ErrorManager {
    jpeg_error_mgr Base;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf Jump;
    int MessageCode;
  };

private:
  std::span<const std::uint8_t> FFile;
  ErrorManager FErrors{};
  jpeg_decompress_struct FInfo{};
};
