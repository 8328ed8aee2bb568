#include "find/TPairAnchor.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

namespace {

// A long needle is anchored within its first or its last characters, so
// that choosing stays quick; its end is looked at too, as a needle of one
// letter repeated and then another ("aaa…ab") is rare only there.
constexpr std::size_t EdgeCharacters = 64;
// The most characters from the pair's first byte to its second.
constexpr std::size_t MaxPairSpan = 8;

struct TFormsOfCharacter {
  std::vector<std::string> Forms;
  std::size_t MinLength = 0, MaxLength = 0;
  bool Uniform() const { return MinLength == MaxLength; }
};

std::vector<unsigned char> DistinctBytesAt(const TFormsOfCharacter& c, std::size_t offset) {
  std::vector<unsigned char> bytes;
  for (const std::string& form : c.Forms) bytes.push_back(static_cast<unsigned char>(form[offset]));
  std::sort(bytes.begin(), bytes.end());
  bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
  return bytes;
}

// Two bytes differing in one bit, or one byte, are one compare under a mask.
bool AsMasked(const std::vector<unsigned char>& bytes, unsigned char& value, unsigned char& mask) {
  if (bytes.size() == 1) {
    value = bytes[0];
    mask = 0;
    return true;
  }
  if (bytes.size() == 2 && std::popcount(static_cast<unsigned>(bytes[0] ^ bytes[1])) == 1) {
    mask = static_cast<unsigned char>(bytes[0] ^ bytes[1]);
    value = static_cast<unsigned char>(bytes[0] | bytes[1]);
    return true;
  }
  return false;
}

struct TChoice {
  double Score = std::numeric_limits<double>::infinity();
  std::size_t Character = 0, FirstOffset = 0, SecondOffset = 0;
  std::vector<TPairAnchor::TPair> Pairs;
};

}  // namespace

TPairAnchor::TPairAnchor(const TShownTextNeedle& needle, const TByteFrequency& frequency) {
  if (needle.Empty()) return;
  // The characters looked at: the first and the last EdgeCharacters.
  const std::size_t count = needle.CharacterCount();
  const std::size_t headEnd = std::min(count, EdgeCharacters);
  const std::size_t tailStart = std::max(headEnd, count > EdgeCharacters ? count - EdgeCharacters : 0);
  const auto known = [&](std::size_t i) { return i < headEnd || i >= tailStart; };
  std::vector<TFormsOfCharacter> edges;
  const auto slot = [&](std::size_t i) -> TFormsOfCharacter& { return edges[i < headEnd ? i : headEnd + (i - tailStart)]; };
  edges.resize(headEnd + (count - tailStart));
  for (std::size_t i = 0; i < count; i = i + 1 == headEnd ? tailStart : i + 1) {
    TFormsOfCharacter& c = slot(i);
    c.Forms = needle.CharacterForms(i);
    c.MinLength = c.MaxLength = c.Forms.front().size();
    for (const std::string& form : c.Forms) {
      c.MinLength = std::min(c.MinLength, form.size());
      c.MaxLength = std::max(c.MaxLength, form.size());
    }
  }

  TChoice best;
  const auto consider = [&](std::size_t character, std::size_t first, std::size_t second,
                            std::vector<TPair> pairs, double score) {
    std::sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) {
      return a.First != b.First ? a.First < b.First : a.Second < b.Second;
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    if (pairs.size() > MaxPairs || score >= best.Score) return;
    best = {score, character, first, second, std::move(pairs)};
  };
  for (std::size_t i = 0; i < count; i = i + 1 == headEnd ? tailStart : i + 1) {
    const TFormsOfCharacter& c = slot(i);
    // Both bytes in the character itself. Its bytes go together (a UTF-8
    // lead says little beside its continuation), so a pair is as rare as
    // its rarer byte, not their product.
    for (std::size_t first = 0; first < c.MinLength; ++first) {
      for (std::size_t second = first; second < c.MinLength; ++second) {
        std::vector<TPair> pairs;
        double score = 0;
        for (const std::string& form : c.Forms) {
          const auto a = static_cast<unsigned char>(form[first]), b = static_cast<unsigned char>(form[second]);
          pairs.push_back({a, b});
          score += std::min(frequency[a], frequency[b]);
        }
        consider(i, first, second, std::move(pairs), score);
      }
    }
    // The second byte in a later character, at a fixed distance.
    std::size_t distance = 0;
    for (std::size_t j = i + 1; j < count && known(j) && j <= i + MaxPairSpan; ++j) {
      if (!slot(j - 1).Uniform()) break;
      distance += slot(j - 1).MinLength;
      const TFormsOfCharacter& later = slot(j);
      for (std::size_t first = 0; first < c.MinLength; ++first) {
        const std::vector<unsigned char> firsts = DistinctBytesAt(c, first);
        for (std::size_t second = 0; second < later.MinLength; ++second) {
          const std::vector<unsigned char> seconds = DistinctBytesAt(later, second);
          if (firsts.size() * seconds.size() > MaxPairs) continue;
          std::vector<TPair> pairs;
          double score = 0;
          for (unsigned char a : firsts) {
            for (unsigned char b : seconds) {
              pairs.push_back({a, b});
              score += frequency[a] * frequency[b];
            }
          }
          consider(i, first, distance + second, std::move(pairs), score);
        }
      }
    }
  }
  // Every character has a pair within itself (its forms, at worst one byte
  // each, are few), so there is always a choice.
  FCharacter = best.Character;
  FFirstOffset = best.FirstOffset;
  FSecondOffset = best.SecondOffset;
  FPairs = std::move(best.Pairs);
  // Characters between the edges were not looked at: one to four bytes each.
  for (std::size_t i = 0; i < FCharacter; ++i) {
    FMinBytesBefore += known(i) ? slot(i).MinLength : 1;
    FMaxBytesBefore += known(i) ? slot(i).MaxLength : TShownTextNeedle::MaxBytesPerCharacter;
  }
  for (std::size_t i = 0; i < FPairs.size(); ++i) {
    FFirstBuckets[FPairs[i].First] |= static_cast<std::uint8_t>(1u << i);
    FSecondBuckets[FPairs[i].Second] |= static_cast<std::uint8_t>(1u << i);
  }

  std::vector<unsigned char> firsts, seconds;
  for (const TPair& pair : FPairs) {
    firsts.push_back(pair.First);
    seconds.push_back(pair.Second);
  }
  for (auto* bytes : {&firsts, &seconds}) {
    std::sort(bytes->begin(), bytes->end());
    bytes->erase(std::unique(bytes->begin(), bytes->end()), bytes->end());
  }
  // Where both bytes are one byte of the text, the pairs are (x, x) and the
  // second compare only repeats the first.
  const bool product = FFirstOffset == FSecondOffset || firsts.size() * seconds.size() == FPairs.size();
  FMasked = product && AsMasked(firsts, FMaskedPair.FirstValue, FMaskedPair.FirstMask) &&
            AsMasked(seconds, FMaskedPair.SecondValue, FMaskedPair.SecondMask);

  // ASCII bytes always start a character, so where the needle is one or two
  // characters of ASCII forms only and the pair is all of them, a pass is a match.
  const bool asciiOnly = count <= 2 && std::all_of(edges.begin(), edges.end(), [](const TFormsOfCharacter& c) {
    return c.MaxLength == 1 && std::all_of(c.Forms.begin(), c.Forms.end(),
                                           [](const std::string& f) { return static_cast<unsigned char>(f[0]) < 0x80; });
  });
  FPassIsMatch = asciiOnly && FCharacter == 0 && FFirstOffset == 0 && FSecondOffset == count - 1;
}
