#pragma once
// How common each byte value is in the text a search goes over, so the
// search can anchor on the needle's rarest bytes. A fixed estimate of text
// in general (ASCII letters by English frequency, the lead bytes of the
// common scripts, continuation bytes) is blended with counts from a sample
// of the bytes themselves: in Cyrillic text D0 and D1 fill every other byte,
// in Chinese text E4 to E9 every third, and the sample says so where the
// estimate can only guess. Not exact, and it need not be: a poor choice is
// slower, never wrong.

#include <array>
#include <cstddef>

using TByteFrequency = std::array<double, 256>;  // shares that sum to about 1

// From up to a fixed number of evenly spread blocks of [from, to).
TByteFrequency SampleByteFrequency(const unsigned char* bytes, std::size_t from, std::size_t to);
