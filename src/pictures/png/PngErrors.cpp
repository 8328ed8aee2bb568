/*
 * Builds the too-large message; shifting the byte limit right by 20 turns 2^30 bytes into 1024
 * MiB.
 */
#include "pictures/png/PngErrors.h"

#include "pictures/png/PngLimits.h"

EPngTooLarge::EPngTooLarge(std::uint32_t width, std::uint32_t height)
    : EPngError("PNG of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels is too large to decode (limit " +
               std::to_string(PngLimits::MaxDecodedBytes >> 20) + " MiB of pixels)") {}
