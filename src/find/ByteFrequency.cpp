#include "find/ByteFrequency.h"

#include <algorithm>
#include <cstdint>

namespace {

// The sample: this many blocks of this size, spread evenly over the range,
// about a hundredth of a millisecond of reading.
constexpr std::size_t SampleBlocks = 64;
constexpr std::size_t SampleBlockBytes = 512;
// How many sampled bytes the fixed estimate weighs as: a short range
// leans on the estimate, a long one on what it holds.
constexpr double EstimateWeight = 256;

// English letters, most common first (the usual letter-frequency tables).
constexpr char LettersByFrequency[] = "etaoinshrdlcumwfgypbvkjxqz";

// A guess at the share of each byte in text of any script, before any of it
// is seen. Made by rule, not from a corpus.
TByteFrequency EstimatedFrequency() {
  TByteFrequency share{};
  for (std::size_t b = 0; b < 256; ++b) share[b] = 1e-6;  // controls, bytes UTF-8 never uses
  share[' '] = 0.12;
  share['\n'] = 0.02;
  share['\r'] = 0.02;  // the pane holds breaks as they came, and most replies break with CR LF
  share['\t'] = 0.002;
  for (unsigned char c = '!'; c <= '~'; ++c) share[c] = 0.002;  // punctuation, digits
  for (const char* c = LettersByFrequency; *c; ++c) {
    // From about 9 % for "e" down to a twentieth of a percent for "z".
    const double letter = 0.09 / (1.0 + 0.6 * static_cast<double>(c - LettersByFrequency));
    share[static_cast<unsigned char>(*c)] = letter;
    share[static_cast<unsigned char>(*c - 'a' + 'A')] = letter / 10;
  }
  for (std::size_t b = 0x80; b <= 0xBF; ++b) share[b] = 0.004;  // UTF-8 continuation bytes
  for (std::size_t b = 0xC2; b <= 0xDF; ++b) share[b] = 0.002;  // two-byte leads
  for (std::size_t b = 0xE0; b <= 0xEF; ++b) share[b] = 0.002;  // three-byte leads
  share[0xF0] = 0.0005;                                           // four-byte leads: emoji, rare scripts
  // Leads of the scripts most text is written in: Latin-1 (C2, C3), Greek
  // (CE, CF), Cyrillic (D0, D1), Hebrew and Arabic (D7 to D9), Indic (E0),
  // CJK and kana (E3 to E9).
  constexpr unsigned char CommonLeads[] = {0xC2, 0xC3, 0xCE, 0xCF, 0xD0, 0xD1, 0xD7, 0xD8, 0xD9,
                                           0xE0, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
  for (const unsigned char b : CommonLeads) share[b] = 0.02;
  return share;
}

}  // namespace

TByteFrequency SampleByteFrequency(const unsigned char* bytes, std::size_t from, std::size_t to) {
  static const TByteFrequency estimate = EstimatedFrequency();
  std::array<std::uint32_t, 256> counts{};
  std::size_t sampled = 0;
  const std::size_t range = to > from ? to - from : 0;
  const std::size_t block = std::min(range, SampleBlockBytes);
  const std::size_t blocks = block == 0 ? 0 : std::min(SampleBlocks, range / block);
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t at = from + (range - block) / std::max<std::size_t>(blocks - 1, 1) * i;
    for (std::size_t k = 0; k < block; ++k) ++counts[bytes[at + k]];
    sampled += block;
  }
  TByteFrequency share{};
  const double total = static_cast<double>(sampled) + EstimateWeight;
  for (std::size_t b = 0; b < 256; ++b)
    share[b] = (static_cast<double>(counts[b]) + EstimateWeight * estimate[b]) / total;
  return share;
}
