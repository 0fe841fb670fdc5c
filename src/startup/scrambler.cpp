#include "startup/scrambler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crustora::startup {
namespace {

constexpr std::size_t kGroupSize = 7;
constexpr std::size_t kDroppedDigits = 3;  // leading digits a long group number loses
constexpr std::size_t kWindowWidth = 3;
constexpr int kMaxGroupValue = 255;
constexpr int kKeyCodeLimit = 128;

unsigned int Code(char c) { return static_cast<unsigned char>(c); }

void CheckArguments(std::string_view text, std::string_view key) {
  if (key.empty()) {
    throw std::invalid_argument("ScramblePassword: the key is empty");
  }
  if (std::ranges::any_of(key, [](char c) { return Code(c) >= kKeyCodeLimit; })) {
    throw std::invalid_argument("ScramblePassword: the key has a byte of 128 or above");
  }
  if (text.size() > kMaxScrambleTextLength) {
    throw std::invalid_argument("ScramblePassword: the text is longer than 32767 bytes");
  }
}

// The value of a key character of code x in pass r: (r + 256) MOD (x + 1).
int GroupValue(std::size_t pass, char c) { return static_cast<int>((pass + 256) % (Code(c) + 1U)); }

// The digit string of one build: whole passes over the groups of the key
// until it is longer than the text or the n \ L + 1 passes are done.
std::string BuildDigitString(std::string_view key, std::int16_t n) {
  const auto text_length = static_cast<std::size_t>(n);
  const std::size_t passes = text_length / key.size() + 1;
  std::string digits;
  std::array<int, kGroupSize> values{};
  for (std::size_t pass = 1; pass <= passes; ++pass) {
    // Stepping by seven from the start gives the full groups in key order
    // and then the short group of the last L MOD 7 characters.
    for (std::size_t start = 0; start < key.size(); start += kGroupSize) {
      const std::size_t count = std::min(kGroupSize, key.size() - start);
      for (std::size_t i = 0; i < count; ++i) {
        values.at(i) = GroupValue(pass, key[start + i]);
      }
      digits += internal::GroupDigits(std::span<const int>(values.data(), count), n);
    }
    if (digits.size() > text_length) {
      break;  // tested after a whole pass only, never between groups
    }
  }
  return digits;
}

// Byte m (1-based) of the keystream comes from the window of up to three
// digits starting at digit j; j runs 1, 2, ..., D - 3 and then starts again
// at 1, and stays 1 when D is 3 or less.
std::string BuildKeystream(std::string_view digits, std::size_t text_length) {
  const std::size_t digit_count = digits.size();
  std::string keystream(text_length, '\0');
  std::size_t j = 0;
  for (std::size_t m = 1; m <= text_length; ++m) {
    ++j;
    if (j + kWindowWidth > digit_count) {  // j > D - 3, kept clear of unsigned wrap
      j = 1;
    }
    unsigned int window = 0;
    for (const char digit : digits.substr(j - 1, kWindowWidth)) {
      window = window * 10 + static_cast<unsigned int>(digit - '0');
    }
    std::size_t byte = window % 256;
    if (byte == 0) {
      byte = (j + m) % 256;  // may itself be 0: the clear byte then passes unchanged
    }
    keystream[m - 1] = static_cast<char>(byte);
  }
  return keystream;
}

}  // namespace

std::string ScramblePassword(std::string_view text, std::string_view key, KeystreamCache& cache) {
  CheckArguments(text, key);
  const auto length = static_cast<std::int16_t>(text.size());
  // A keystream whose size does not match its length never came from a build;
  // it is rebuilt rather than read past its end.
  if (key != cache.last_key || length != cache.last_length ||
      cache.keystream.size() != text.size()) {
    cache.keystream = BuildKeystream(BuildDigitString(key, length), text.size());
    cache.last_key = key;
    cache.last_length = length;
  }
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char>(Code(text[i]) ^ Code(cache.keystream[i]));
  }
  return result;
}

namespace internal {

std::string GroupDigits(std::span<const int> values, std::int16_t n) {
  if (values.empty() || values.size() > kGroupSize) {
    throw std::invalid_argument("GroupDigits: a group has 1 to 7 values");
  }
  if (std::ranges::any_of(values, [](int v) { return v < 0 || v > kMaxGroupValue; })) {
    throw std::invalid_argument("GroupDigits: a group value lies outside 0..255");
  }
  if (n < 0) {
    throw std::invalid_argument("GroupDigits: the text length is negative");
  }
  // At most seven factors of at most 262: below 262^7 < 2^57.
  std::int64_t product = 1;
  std::int64_t position = 1;
  for (const int value : values) {
    product *= position + value;
    ++position;
  }
  std::string digits = std::to_string(product + n);
  if (digits.size() > kDroppedDigits) {
    digits.erase(0, kDroppedDigits);
  }
  return digits;
}

}  // namespace internal
}  // namespace crustora::startup
