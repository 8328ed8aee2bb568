#include "pictures/jpeg/TJpegSource.h"

#include "pictures/jpeg/TJpegLibrarySession.h"

TJpegSource LoadJpeg(std::span<const std::uint8_t> file) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
  TJpegLibrarySession session(*bytes);
  const TJpegHeader header = session.ReadHeader();
  return TJpegSource(std::move(bytes), header);
}
