#include "startup/scrambler.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace crustora::startup {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Scrambling NUL bytes gives the keystream itself.
std::string KeystreamOf(std::string_view key, std::size_t length) {
  KeystreamCache cache;
  return ScramblePassword(std::string(length, '\0'), key, cache);
}

// Bytes 0..255 in a scattered order, so texts hold NUL and high bytes.
std::string MixedText(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>((i * 167 + 13) % 256);
  }
  return text;
}

// ---------------------------------------------------------------------------
// GroupDigits

struct GroupDigitsCase {
  std::vector<int> values;
  std::int16_t n;
  std::string expected;
};

TEST(GroupDigitsTest, KnownAnswers) {
  const std::vector<GroupDigitsCase> cases = {
      // 98 * 100 * 102 = 999600; + 16 = 999616; first three digits dropped.
      {{97, 98, 99}, 16, "616"},
      // 1 * 1 = 1; + 16 = 17: three digits or fewer are returned whole.
      {{0}, 16, "17"},
      {{0}, 0, "1"},
      {{0}, 998, "999"},
      // 1 + 999 = 1000: four digits, only the last one is left.
      {{0}, 999, "0"},
      // Each factor is its position plus its value: (1 + 2) * (2 + 0) = 6,
      // while (1 + 0) * (2 + 2) = 4.
      {{2, 0}, 0, "6"},
      {{0, 2}, 0, "4"},
      // 7! = 5040; + 4960 = 10000: the leading zeros of the rest are kept.
      {{0, 0, 0, 0, 0, 0, 0}, 4960, "00"},
      // 2 * 3 * 4 * 5 * 6 * 7 * 8 = 40320; + 6 = 40326.
      {{1, 1, 1, 1, 1, 1, 1}, 6, "26"},
      // 62 * 61 * 60 * 59 = 13388280; + 16 = 13388296.
      {{61, 59, 57, 55}, 16, "88296"},
      // Largest for key codes below 128: 128 * 129 * ... * 134 =
      // 661522619197440; + 32767 = 661522619230207 (15 digits).
      {{127, 127, 127, 127, 127, 127, 127}, 32767, "522619230207"},
      // Largest of all: 256 * 257 * ... * 262 = 78164167246663680; + 32767 =
      // 78164167246696447 (17 digits, still exact in 64 bits).
      {{255, 255, 255, 255, 255, 255, 255}, 32767, "64167246696447"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal::GroupDigits(c.values, c.n), c.expected)
        << "values[0]=" << c.values.front() << " size=" << c.values.size() << " n=" << c.n;
  }
}

TEST(GroupDigitsTest, RejectsGroupsOutsideItsRange) {
  const std::vector<int> none;
  const std::vector<int> eight(8, 1);
  const std::vector<int> negative = {5, -1};
  const std::vector<int> too_large = {256};
  const std::vector<int> fine = {1};
  EXPECT_THROW(internal::GroupDigits(none, 16), std::invalid_argument);
  EXPECT_THROW(internal::GroupDigits(eight, 16), std::invalid_argument);
  EXPECT_THROW(internal::GroupDigits(negative, 16), std::invalid_argument);
  EXPECT_THROW(internal::GroupDigits(too_large, 16), std::invalid_argument);
  EXPECT_THROW(internal::GroupDigits(fine, -1), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Known keystreams, worked out by hand

struct KnownKeystream {
  std::string_view key;
  std::string expected;  // one byte per text byte
};

TEST(ScramblePasswordTest, KnownKeystreams) {
  const std::vector<KnownKeystream> cases = {
      // "abcd", n = 16. Codes 97 98 99 100; L = 4: only the short group of
      // four. Passes R = 16 \ 4 + 1 = 5. Values (r + 256) MOD 98, 99, 100, 101:
      //   r=1: 61 59 57 55  62*61*60*59 = 13388280 +16 -> 13388296 -> "88296"  D=5
      //   r=2: 62 60 58 56  63*62*61*60 = 14295960 +16 -> 14295976 -> "95976"  D=10
      //   r=3: 63 61 59 57  64*63*62*61 = 15249024 +16 -> 15249040 -> "49040"  D=15
      //   r=4: 64 62 60 58  65*64*63*62 = 16248960 +16 -> 16248976 -> "48976"  D=20
      // D = 20 > 16 after pass 4, so pass 5 is never made. D - 3 = 17, so j = m.
      // Windows 882 829 296 969 695 959 597 976 764 649 490 904 040 404 048 489,
      // MOD 256 as below.
      {"abcd", Bytes({114, 61, 40, 201, 183, 191, 85, 208, 252, 137, 234, 136, 40, 148, 48, 233})},
      // "Key1", n = 16. Codes 75 101 121 49; R = 5. Values (r + 256) MOD 76,
      // 102, 122, 50:
      //   r=1: 29 53 13  7  30*55*16*11 = 290400 +16 -> 290416 -> "416"  D=3
      //   r=2: 30 54 14  8  31*56*17*12 = 354144 +16 -> 354160 -> "160"  D=6
      //   r=3: 31 55 15  9  32*57*18*13 = 426816 +16 -> 426832 -> "832"  D=9
      //   r=4: 32 56 16 10  33*58*19*14 = 509124 +16 -> 509140 -> "140"  D=12
      //   r=5: 33 57 17 11  34*59*20*15 = 601800 +16 -> 601816 -> "816"  D=15
      // The passes run out with D = 15, not above 16: the digits
      // 416160832140816 are used as they are. D - 3 = 12, so j runs 1..12 and
      // then 1..4. Windows 416 161 616 160 608 083 832 321 214 140 408 081,
      // then 416 161 616 160 again.
      {"Key1", Bytes({160, 161, 104, 160, 96, 83, 64, 65, 214, 140, 152, 81, 160, 161, 104, 160})},
      // "AAAAAAAA", n = 8. Code 65, L = 8: a full group of seven, then the
      // short group of one; R = 8 \ 8 + 1 = 2. Pass 1, values 257 MOD 66 = 59:
      //   full:  60*61*62*63*64*65*66 = 3925098777600 +8 -> 3925098777608
      //          -> "5098777608"  D=10 (already above 8, but the pass goes on)
      //   short: 60 +8 = 68 -> "68"  D=12 > 8: stop, no pass 2.
      // D - 3 = 9, so j = m. Windows 509 098 987 877 777 776 760 608.
      {"AAAAAAAA", Bytes({253, 98, 219, 109, 9, 8, 248, 96})},
      // "???????", n = 6. Code 63, L = 7: one full group; R = 6 \ 7 + 1 = 1.
      // Values 257 MOD 64 = 1: 2*3*4*5*6*7*8 = 40320 +6 -> 40326 -> "26".
      // D = 2 <= 3: every window is the whole "26", every byte 26.
      {"???????", Bytes({26, 26, 26, 26, 26, 26})},
      // "2?.???2", n = 6. Codes 50 63 46 63 63 63 50; R = 1. Values 257 MOD
      // 51, 64, 47, ...: 2 1 22 1 1 1 2. 3*3*25*5*6*7*9 = 425250 +6 -> 425256
      // -> "256". D = 3: j stays 1, the window is 256, 256 MOD 256 = 0, so byte
      // m becomes (1 + m) MOD 256.
      {"2?.???2", Bytes({2, 3, 4, 5, 6, 7})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeystreamOf(c.key, c.expected.size()), c.expected) << "key " << c.key;
  }
}

// A 26-character key and 16 spaces, worked by hand. One pass (R = 16 \ 26
// + 1), group values 257 MOD (x + 1):
//   "x21xy10": 15 2 7 15 13 7 12 -> P = 16*4*10*19*18*13*19 = 54063360,
//              S = 54063376, T = "63376"
//   "2y2z@zy": 2 13 2 11 62 11 13 -> P = 76882500, S = 76882516, T = "82516"
//   "201yy22": 2 12 7 13 13 2 2 -> P = 9253440, S = 9253456, T = "3456"
//   ".yxzy":   22 13 15 11 13 -> P = 1676700, S = 1676716, T = "6716"
// Digits "633768251634566716" (D = 18), windows j = 1..15 then 1 again:
//   633 337 376 768 682 825 251 516 163 634 345 456 566 667 671 633
// MOD 256: 121 81 120 0 170 57 251 4 163 122 89 200 54 155 159 121, where
// the 0 at m = 4 becomes j + m = 8. XOR with 0x20 (a space) gives:
TEST(ScramblePasswordTest, MatchesAVectorWorkedByHand) {
  KeystreamCache cache;
  EXPECT_EQ(ScramblePassword(std::string(16, ' '), "x21xy102y2z@zy201yy22.yxzy", cache),
            Bytes({0x59, 0x71, 0x58, 0x28, 0x8a, 0x19, 0xdb, 0x24, 0x83, 0x5a, 0x79, 0xe8, 0x16,
                   0xbb, 0xbf, 0x59}));
}

// Key "6" (code 54), n = 1000. One group of one value; P = 1 + v with
// v = (r + 256) MOD 55, so S = 1001 + v lies in 1001..1055 and every pass
// adds one digit, the last digit of 1 + v. After pass 1001 (= R) D = 1001,
// so j = m up to m = 998, then j = 1, 2.
//   digit r:  r=1: v=37 -> 8;  r=2: 38 -> 9;  r=3: 39 -> 0;  r=4: 40 -> 1
//   r=128: 384 MOD 55 = 54 -> 5;  r=129: 385 MOD 55 = 0 -> 1;  r=130: 1 -> 2
//   r=183: 439 MOD 55 = 54 -> 5;  r=184: 0 -> 1;  r=185: 1 -> 2
//   r=998..1000: v = 44, 45, 46 -> 5, 6, 7
// m=128: window "512", 512 MOD 256 = 0, replacement (128 + 128) MOD 256 = 0.
// m=183: window "512" again, replacement (183 + 183) MOD 256 = 110.
TEST(ScramblePasswordTest, ZeroReplacementThatIsItselfZeroLetsTheByteThrough) {
  const std::string text(1000, 'A');
  KeystreamCache cache;
  const std::string scrambled = ScramblePassword(text, "6", cache);
  ASSERT_EQ(cache.keystream.size(), 1000U);
  EXPECT_EQ(cache.keystream[0], static_cast<char>(122));    // "890" = 890 - 768
  EXPECT_EQ(cache.keystream[127], '\0');                    // m = 128
  EXPECT_EQ(scrambled[127], 'A');                           // passes unchanged
  EXPECT_EQ(cache.keystream[182], static_cast<char>(110));  // m = 183
  EXPECT_EQ(cache.keystream[997], static_cast<char>(55));   // m = 998, "567" = 567 - 512
  EXPECT_EQ(cache.keystream[998], static_cast<char>(122));  // m = 999, j = 1: "890"
  EXPECT_EQ(cache.keystream[999], static_cast<char>(133));  // m = 1000, j = 2: "901"
}

// ---------------------------------------------------------------------------
// The cache of the last key and length

TEST(KeystreamCacheTest, HoldsTheLastBuild) {
  KeystreamCache cache;
  ScramblePassword(std::string(16, ' '), "Key1", cache);
  EXPECT_EQ(cache.last_key, "Key1");
  EXPECT_EQ(cache.last_length, 16);
  EXPECT_EQ(cache.keystream, KeystreamOf("Key1", 16));
}

TEST(KeystreamCacheTest, SameKeyAndLengthReuseTheHeldKeystream) {
  KeystreamCache cache;
  ScramblePassword(std::string(16, ' '), "Key1", cache);
  // A held keystream that no build would give shows that it is used as is.
  cache.keystream = std::string(16, '\x01');
  EXPECT_EQ(ScramblePassword(std::string(16, '\0'), "Key1", cache), std::string(16, '\x01'));
  EXPECT_EQ(cache.keystream, std::string(16, '\x01'));
}

struct RebuildCase {
  std::string_view key;
  std::size_t length;
};

TEST(KeystreamCacheTest, AnotherKeyOrLengthRebuilds) {
  const std::vector<RebuildCase> cases = {
      {"Key2", 16},                // another key
      {"key1", 16},                // only the letter case differs
      {"KEY1", 16}, {"Key1", 15},  // same key, another length
      {"Key1", 17},
  };
  for (const auto& c : cases) {
    KeystreamCache cache;
    ScramblePassword(std::string(16, ' '), "Key1", cache);
    cache.keystream = std::string(16, '\x01');
    EXPECT_EQ(ScramblePassword(std::string(c.length, '\0'), c.key, cache),
              KeystreamOf(c.key, c.length))
        << c.key << " " << c.length;
    EXPECT_EQ(cache.last_key, c.key);
    EXPECT_EQ(cache.last_length, static_cast<std::int32_t>(c.length));
  }
}

TEST(KeystreamCacheTest, RejectedCallLeavesTheCacheAlone) {
  KeystreamCache cache;
  ScramblePassword(std::string(16, ' '), "Key1", cache);
  const std::string held = cache.keystream;
  EXPECT_THROW(ScramblePassword(std::string(16, ' '), "", cache), std::invalid_argument);
  EXPECT_EQ(cache.last_key, "Key1");
  EXPECT_EQ(cache.last_length, 16);
  EXPECT_EQ(cache.keystream, held);
}

// ---------------------------------------------------------------------------
// Properties

TEST(ScramblePasswordTest, EmptyTextGivesEmptyResult) {
  KeystreamCache cache;
  EXPECT_EQ(ScramblePassword("", "Key1", cache), "");
}

TEST(ScramblePasswordTest, ScramblingTwiceGivesTheTextBack) {
  const std::vector<std::string_view> keys = {"k", "Key1", "x21xy102y2z@zy201yy22.yxzy"};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) {
    lengths.push_back(n);
  }
  lengths.insert(lengths.end(), {1000, 4096, kMaxScrambleTextLength});
  for (const std::string_view key : keys) {
    KeystreamCache cache;
    for (const std::size_t n : lengths) {
      const std::string text = MixedText(n);
      const std::string scrambled = ScramblePassword(text, key, cache);
      ASSERT_EQ(scrambled.size(), n);
      ASSERT_EQ(ScramblePassword(scrambled, key, cache), text) << key << " " << n;
    }
  }
}

TEST(ScramblePasswordTest, TextsOfOneLengthShareTheKeystream) {
  const std::string first("secret\0pass\xff\x80zz", 15);
  const std::string second = MixedText(first.size());
  KeystreamCache cache;
  const std::string a = ScramblePassword(first, "Key1", cache);
  const std::string b = ScramblePassword(second, "Key1", cache);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(a[i] ^ b[i], first[i] ^ second[i]) << i;
  }
}

TEST(ScramblePasswordTest, NoZeroKeystreamByteForSixteenBytesAndKeysUpTo140) {
  const std::string text(16, ' ');
  for (std::size_t length = 1; length <= 140; ++length) {
    std::string all_codes(length, '\0');  // codes 0..127, NUL and DEL included
    std::string printable(length, '\0');  // codes 33..126
    for (std::size_t i = 0; i < length; ++i) {
      all_codes[i] = static_cast<char>((i * 31 + length * 7) % 128);
      printable[i] = static_cast<char>(33 + (i * 37 + length * 11) % 94);
    }
    for (const std::string& key : {all_codes, printable}) {
      KeystreamCache cache;
      const std::string scrambled = ScramblePassword(text, key, cache);
      for (std::size_t m = 0; m < text.size(); ++m) {
        EXPECT_NE(cache.keystream[m], '\0') << "key length " << length << " byte " << m;
        EXPECT_NE(scrambled[m], text[m]) << "key length " << length << " byte " << m;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Rejections

TEST(ScramblePasswordTest, RejectsKeysItCannotUse) {
  const std::vector<std::string_view> keys = {"", "abc\x80", "\xff"};
  for (const std::string_view key : keys) {
    KeystreamCache cache;
    EXPECT_THROW(ScramblePassword(std::string(16, ' '), key, cache), std::invalid_argument);
  }
  KeystreamCache cache;
  EXPECT_NO_THROW(ScramblePassword(std::string(16, ' '), std::string("a\0\x7f", 3), cache));
}

TEST(ScramblePasswordTest, AcceptsTextsUpTo32767Bytes) {
  KeystreamCache cache;
  EXPECT_EQ(ScramblePassword(std::string(kMaxScrambleTextLength, 'x'), "Key1", cache).size(),
            kMaxScrambleTextLength);
  EXPECT_THROW(ScramblePassword(std::string(kMaxScrambleTextLength + 1, 'x'), "Key1", cache),
               std::invalid_argument);
}

}  // namespace
}  // namespace crustora::startup
