#include "pictures/jpeg/JpegDecoder.h"

#include "pictures/jpeg/JpegLibrarySession.h"

JpegDecodeResult DecodeJpeg(const JpegSource& source) {
  JpegDecodeResult result;
  JpegLibrarySession session(*source.Bytes());
  JpegHeader header;
  try {
    header = session.ReadHeader();
  } catch (const JpegLibraryError& error) {
    // The header was read once at load; the same bytes fail the same way,
    // so this only guards a source built without LoadJpeg.
    result.Error = error;
    return result;
  }
  result.Pixels = JpegPixels(header.Width, header.Height);
  if (!session.DecodeInto(result.Pixels)) {
    result.Error = JpegLibraryError(session.MessageCode());
    const std::uint32_t decoded = session.DecodedRows();
    if (decoded == 0) {
      result.Pixels = JpegPixels();
    } else {
      result.Pixels.BlackenRowsFrom(decoded);
    }
  }
  return result;
}
