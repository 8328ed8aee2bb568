/*
 * Copies the file and reads the header from that copy; if ReadHeader throws, no source is made.
 */
#include "pictures/jpeg/JpegSource.h"

#include "pictures/jpeg/JpegLibrarySession.h"

JpegSource LoadJpeg(std::span<const std::uint8_t> file) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
  JpegLibrarySession session(*bytes);
  const JpegHeader header = session.ReadHeader();
  return JpegSource(std::move(bytes), header);
}
