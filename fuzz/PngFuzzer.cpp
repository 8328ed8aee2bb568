// Drives the PNG reader with any bytes; its own failures are expected.

#include "pictures/png/PngErrors.h"
#include "pictures/png/PngReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const PngPicture picture = ReadPng(std::span<const std::uint8_t>(data, size));
    (void)picture;
  } catch (const Exception&) {
  }
  return 0;
}
