#include "pictures/jpeg/JpegDecoder.h"

#include "pictures/jpeg/TJpegLibrarySession.h"

TJpegDecodeResult DecodeJpeg(const TJpegSource& source) {
  TJpegDecodeResult result;
  TJpegLibrarySession session(source.Bytes().Span());
  TJpegHeader header;
  try {
    header = session.ReadHeader();
  } catch (const EJpegLibraryError& error) {
    // The header was read once at load; the same bytes fail the same way,
    // so this only guards a source built without LoadJpeg.
    result.FError = error;
    return result;
  }
  result.FPixels = TJpegPixels(header.FWidth, header.FHeight);
  if (!session.DecodeInto(result.FPixels)) {
    result.FError = EJpegLibraryError(session.MessageCode());
    const std::uint32_t decoded = session.DecodedRows();
    if (decoded == 0) {
      result.FPixels = TJpegPixels();
    } else {
      result.FPixels.BlackenRowsFrom(decoded);
    }
  }
  return result;
}

void DecodeJpegPart(const TJpegSource& source, TRowSink& sink) {
  TJpegLibrarySession session(source.Bytes().Span());
  session.ReadHeader();
  if (!session.DecodePart(sink) && !session.Stopped()) throw EJpegLibraryError(session.MessageCode());
}
