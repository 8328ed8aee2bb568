/*
 * Reads the header through a session that borrows the bytes, then moves them, still undecoded,
 * into the source.
 */
#include "pictures/jpeg/TJpegSource.h"

#include "pictures/jpeg/TJpegLibrarySession.h"

TJpegSource LoadJpeg(TSharedBytes file) {
  TJpegLibrarySession session(file.Span());
  const TJpegHeader header = session.ReadHeader();
  return TJpegSource(std::move(file), header);
}

TJpegSource LoadJpeg(std::span<const std::uint8_t> file) { return LoadJpeg(TSharedBytes::CopyOf(file)); }
