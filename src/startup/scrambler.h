#pragma once

// The scrambler of the password fields of the store configuration. A keyed
// XOR: the keystream comes from the key and the length of the text only, so
// the same call turns a password into the stored bytes and back again. Every
// program of the suite that reads or writes the password fields uses the same
// key.
//
// The keystream: the key is cut into groups of seven characters (and a short
// last group of the remaining ones). In pass r each key character of code x
// gives the value (r + 256) MOD (x + 1); each group's values become a run of
// decimal digits (GroupDigits). Passes are made until the digits outnumber
// the text's bytes or the passes, n \ L + 1 of them, run out. Keystream byte m
// is the three-digit window starting at digit j (1, 2, ..., D - 3 and round
// again), taken MOD 256; a 0 becomes (j + m) MOD 256.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace crustora::startup {

// The keystream of the last build, reused while key and length stay the same.
// Lives for the whole run; one thread uses it, calls must not overlap.
struct KeystreamCache {
  std::string last_key;          // LastKey
  std::int32_t last_length = 0;  // LastLength
  std::string keystream;         // Keystream: last_length raw bytes
};

// Longest text the scrambler accepts (lengths are 16-bit signed in the file
// format's programs).
inline constexpr std::size_t kMaxScrambleTextLength = 32767;

// Returns text XOR keystream(key, text.size()): a byte string of the same
// length, any byte values (NUL included), to be kept and copied as raw bytes.
// Scrambling the result again with the same key gives the text back.
//
// The keystream of the last key and length is held in `cache` and reused;
// another key (letter case counts) or another length rebuilds it.
//
// Throws std::invalid_argument, a programming error of the caller, for an
// empty key, a key with a byte of 128 or above, or a text longer than
// kMaxScrambleTextLength bytes. A rejected call leaves `cache` unchanged.
std::string ScramblePassword(std::string_view text, std::string_view key, KeystreamCache& cache);

namespace internal {

// The digits of one group: P is the product over positions i = 1..g of
// (i + values[i]), S = P + n, and the result is S in decimal with its first
// three digits dropped when it has more than three ("999616" gives "616",
// "10000" gives "00", "17" stays "17").
// values: 1 to 7 group values (0..255); n: length of the text being scrambled
// (0 or more). Throws std::invalid_argument otherwise.
std::string GroupDigits(std::span<const int> values, std::int16_t n);

}  // namespace internal
}  // namespace crustora::startup
