/*
 * Encodes bytes as Base64 text, turning three bytes into four characters and padding a shorter
 * tail with "=" to a full four; empty input gives empty text.
 */
#include "http/cookies/Base64.h"

#include <cstdint>

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char Padding = '=';

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The unsigned char casts keep bytes of 128 and up from sign-extending into their neighbours'
    // bits.
    const std::uint32_t group = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                                (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                                std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out += Alphabet[(group >> 18) & 63];
    out += Alphabet[(group >> 12) & 63];
    out += Alphabet[(group >> 6) & 63];
    out += Alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
  if (rest == 2) group |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
  out += Alphabet[(group >> 18) & 63];
  out += Alphabet[(group >> 12) & 63];
  // One byte left gives two characters and two pads ("M" becomes "TQ=="), two give three and one
  // ("Hi" becomes "SGk=").
  out += rest == 2 ? Alphabet[(group >> 6) & 63] : Padding;
  out += Padding;
  return out;
}
