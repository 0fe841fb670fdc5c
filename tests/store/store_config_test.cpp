/*
 * Pins the store record's byte format from both sides: the accessors that read and write one field
 * at a time, and the builder and recognizer of a new store's record. The accessor tests start from
 * a zeroed or filled record, write through a field descriptor, then compare raw bytes at literal
 * offsets, so a matching mistake in reader and writer cannot cancel out. Compile-time checks cover
 * which field kinds each writer accepts. The new-store tests all build their record from the same
 * fixed input values, then check constants, computed fields, zero filling and recognition.
 */
#include "store/store_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace crustora::store {
namespace {

// Copies the half-open range from offset to offset + count. Nothing checks the range, so a caller
// must keep it inside the record; the casts are there because iterator arithmetic takes a signed
// distance.
std::vector<std::uint8_t> Slice(const StoreConfig& record, std::size_t offset, std::size_t count) {
  return {record.begin() + static_cast<std::ptrdiff_t>(offset),
          record.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// Keeps embedded NULs, since the length comes from the view and not from a terminator.
std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

// That the fields cover the record once, in order, is a static_assert of
// store/store_config.h.

TEST(StoreConfigLayout, FourByteFieldsAtOddOffsetsAreReadBytewise) {
  // The low byte comes first: 4E 61 BC 00 reads as 0x00BC614E, which is 12345678. Offsets 195 and
  // 61 are not multiples of four, so the value has to be put together from bytes.
  StoreConfig record{};
  record[195] = 0x4E;
  record[196] = 0x61;
  record[197] = 0xBC;
  record[198] = 0x00;
  EXPECT_EQ(DatabaseSerial(record), kSampleDatabaseSerial);
  WriteU32(record, field::kInt61, 0xA1B2C3D4);
  EXPECT_EQ(Slice(record, 61, 4), (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
  // 3000000000 is 0xB2D05E00, stored as 00 5E D0 B2; a signed reading would come out negative.
  WriteU32(record, field::kDatabaseSerial, 3000000000U);  // top bit set: still a plain serial
  EXPECT_EQ(DatabaseSerial(record), 3000000000U);
  EXPECT_EQ(Slice(record, 195, 4), (std::vector<std::uint8_t>{0x00, 0x5E, 0xD0, 0xB2}));
}

TEST(StoreConfigText, NulTextCutsToWidthLessOneAndLeavesItsNeighbourAlone) {
  StoreConfig record{};
  // The area code at 240 directly follows the name field, which spans 199 to 239. It is written
  // first so that a name running over its end would destroy it.
  WriteText(record, field::kAreaCode, "412");
  const std::string long_name(45, 'N');
  WriteText(record, field::kStoreName, long_name);
  // Of the 45 letters, 40 fit; byte 239, the last of the 41, is kept for the NUL.
  EXPECT_EQ(Slice(record, 199, 40), std::vector<std::uint8_t>(40, 'N'));
  EXPECT_EQ(record[239], 0);
  EXPECT_EQ(ReadText(record, field::kAreaCode), "412");
  EXPECT_EQ(ReadText(record, field::kStoreName), std::string(40, 'N'));
}

TEST(StoreConfigText, ShorterNulTextLeavesOldBytesBehindItsNul) {
  StoreConfig record{};
  WriteText(record, field::kStoreCity, "Pittsburgh");
  WriteText(record, field::kStoreCity, "Erie");
  // "Erie" and its NUL replace the five bytes of "Pitts", so "burgh" and the old NUL remain. The
  // view needs its explicit length of 11, because it would otherwise end at the first NUL.
  EXPECT_EQ(Slice(record, 339, 11), Text(std::string_view("Erie\0burgh\0", 11)));
  EXPECT_EQ(ReadText(record, field::kStoreCity), "Erie");
}

TEST(StoreConfigText, FixedTextPadsWithSpacesAndCuts) {
  struct Case {
    FieldOf<FieldKind::kFixedText> field;
    std::string_view stored;
    std::string_view bytes;
  };
  const auto cases = std::to_array<Case>({
      {field::kStoreState, "P", "P "},
      {field::kChar632, "", " "},
      {field::kAreaCode, "4125", "412"},
      {field::kStorePhone, "(724) 555-4200", "(724) 555-4200"},
      {field::kMonth426, "7", "7 "},
  });
  for (const Case& c : cases) {
    StoreConfig record{};
    // A filler that is neither zero nor a space shows that padding was really written, and that
    // the byte after the field was not.
    record.fill(0xEE);
    WriteText(record, c.field, c.stored);
    EXPECT_EQ(Slice(record, c.field.offset, c.field.width), Text(c.bytes)) << c.field.name;
    EXPECT_EQ(ReadText(record, c.field), c.bytes) << c.field.name;  // trailing spaces included
    // Reads one byte past the field, so a case added here must not use a field that ends the
    // record.
    EXPECT_EQ(record[c.field.offset + c.field.width], 0xEE) << c.field.name;
  }
}

TEST(StoreConfigText, PasswordFieldKeepsRawBytesIncludingNul) {
  StoreConfig record{};
  // The length of 16 is explicit because the text begins with a NUL. The space before "abc" also
  // ends the hex escape, which would otherwise take in those letters as hex digits.
  const std::string scrambled("\x00\x01\xFF\x00 abc\x00\x00xyz\x80\x7F\x00", 16);
  WriteText(record, field::kPassword81, scrambled);
  EXPECT_EQ(ReadText(record, field::kPassword81), scrambled);
  EXPECT_EQ(record[97], 0);  // Password97 untouched
}

TEST(StoreConfigNumbers, FloatsAndBitsAtTheirBytes) {
  StoreConfig record{};
  // The version is 2.1 as a 32-bit float, 0x40066666, stored low byte first.
  WriteF32(record, field::kConfigVersion, kProgramVersion);
  EXPECT_EQ(Slice(record, 532, 4), (std::vector<std::uint8_t>{0x66, 0x66, 0x06, 0x40}));
  // Bit 12 is bit 4 of the second byte (0x10) and bit 31 is the top bit of the fourth (0x80).
  // Clearing bit 31 below must leave bit 12 alone, hence 0x1000.
  SetFlag<12>(record, field::kFlags414, true);
  SetFlag<31>(record, field::kFlags414, true);
  EXPECT_EQ(Slice(record, 414, 4), (std::vector<std::uint8_t>{0x00, 0x10, 0x00, 0x80}));
  EXPECT_TRUE(TestFlag<31>(record, field::kFlags414));
  EXPECT_FALSE(TestFlag<2>(record, field::kFlags414));
  SetFlag<31>(record, field::kFlags414, false);
  EXPECT_EQ(ReadU32(record, field::kFlags414), 0x1000U);
}

// A field of another kind, or a flag beyond bit 31, does not compile: the
// accessors take only what they handle.
template <typename F>
concept TakesText = requires(StoreConfig r, const F& f) {
  WriteText(r, f, "x");
};
template <typename F>
concept TakesFloat = requires(StoreConfig r, const F& f) {
  WriteF32(r, f, 1.0F);
};
template <typename F>
concept TakesWord = requires(StoreConfig r, const F& f) {
  WriteU32(r, f, 1U);
};
// Yields false for a bad bit only if SetFlag rejects it in its declaration, as a constraint does.
// A static_assert inside its body would stop the build instead of answering the question.
template <unsigned Bit>
concept FlagExists = requires(StoreConfig r) {
  SetFlag<Bit>(r, field::kFlags414, true);
};

// One field of each text kind: NUL-terminated, space-padded and raw password bytes.
static_assert(TakesText<decltype(field::kStoreName)> && TakesText<decltype(field::kAreaCode)> &&
              TakesText<decltype(field::kPassword65)>);
static_assert(!TakesText<decltype(field::kDatabaseSerial)> &&
              !TakesText<decltype(field::kReserved0)> && !TakesText<decltype(field::kByte630)>);
static_assert(TakesFloat<decltype(field::kConfigVersion)> && !TakesFloat<decltype(field::kInt61)>);
static_assert(TakesWord<decltype(field::kFlags414)> && TakesWord<decltype(field::kInt61)> &&
              !TakesWord<decltype(field::kFloat422)> && !TakesWord<decltype(field::kStoreName)>);
static_assert(FlagExists<0> && FlagExists<31> && !FlagExists<32>);

// Fixed inputs, so the expected bytes below can be literals. Each password is 16 characters, the
// full width of its field, and the two use different letters so that a swap would show.
NewStoreValues Computed() {
  NewStoreValues v;
  v.password65 = std::string(16, 'P');
  v.blank_password = std::string(16, 'B');
  v.database_serial = 344950725;
  v.month = "07";
  v.email = "store@example.com";
  return v;
}

TEST(NewStoreRecord, ConstantBytesOfEveryNewStore) {
  const StoreConfig record = NewStoreRecord(Computed());
  // Takes ints and narrows them one by one, so the expected bytes can be listed without a cast on
  // each.
  auto bytes = [](std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (const int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
  };
  EXPECT_EQ(Slice(record, 20, 14), Text("XYZ Pizza Shop"));
  EXPECT_EQ(Slice(record, 34, 27), std::vector<std::uint8_t>(27, 0));
  EXPECT_EQ(Slice(record, 61, 4), bytes({0xE7, 0x03, 0x00, 0x00}));
  // The three-byte area code and the 14-byte phone number adjoin with no NUL between them, as both
  // fill their fields.
  EXPECT_EQ(Slice(record, 240, 17), Text("724(724) 555-4200"));
  EXPECT_EQ(Slice(record, 414, 12),
            bytes({0x08, 0x1F, 0x00, 0x00, 0x00, 0xC0, 0xD4, 0x01, 0x8F, 0xC2, 0x75, 0x3D}));
  EXPECT_EQ(Slice(record, 532, 12),
            bytes({0x66, 0x66, 0x06, 0x40, 0x7F, 0x00, 0x00, 0x01, 0xAC, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(record, 630, 3), bytes({0x04, 0x28, 0x20}));
  EXPECT_EQ(record[1067], 0x01);
  EXPECT_EQ(record[2047], 0x00);
  // 7944 is 0x1F08, that is bits 3 and 8 to 12; it matches the leading 08 1F 00 00 of the bytes at
  // 414.
  EXPECT_EQ(ReadU32(record, field::kFlags414), 7944U);
}

// What a new store's record is told by: every byte but the computed ones
// holds its new-store value, and the three blank passwords are alike.
TEST(NewStoreRecord, IsToldFromAnyOtherRecord) {
  const StoreConfig made = NewStoreRecord(Computed());
  struct Change {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    bool still_new;
  };
  // Each row changes a single byte of a fresh copy. The first password may change by itself, but a
  // change at 97 sets one blank password apart from the other two. The e-mail address may vary
  // too, yet the bytes behind it must stay zero.
  const auto changes = std::to_array<Change>({
      {"as made", 0, 0x00, true},
      {"another serial", 196, 0x12, true},
      {"another month", 427, '9', true},
      {"another first password", 70, 0xEE, true},
      {"a reserved byte", 5, 0x01, false},
      {"a byte no field sets", 800, 0x01, false},
      {"the last byte", 2047, 0x01, false},
      {"the shop's name", 20, 'A', false},
      {"another version", 533, 0x00, false},
      {"one blank password unlike the others", 97, 0xEE, false},
      {"a byte behind the e-mail address", 410, 'x', false},
  });
  for (const Change& change : changes) {
    StoreConfig record = made;
    // Offset 0 stands for "change nothing", so a row cannot test byte 0 of the record.
    if (change.offset != 0) record[change.offset] = change.value;
    EXPECT_EQ(IsNewStoreRecord(record), change.still_new) << change.what;
  }
  // An all-zero record has three equal blank passwords as well, but lacks the constant values.
  EXPECT_FALSE(IsNewStoreRecord(StoreConfig{}));
}

TEST(NewStoreRecord, TextsAreFollowedByZerosToTheEndOfTheirField) {
  const StoreConfig record = NewStoreRecord(Computed());
  struct Case {
    // The general field type, since the rows mix NUL-terminated and fixed-width texts.
    Field field;
    std::string_view text;
  };
  const auto cases = std::to_array<Case>({
      {field::kStoreName, "XYZ Pizza Shop"},
      {field::kStoreAddress1, "123 Any Street"},
      {field::kStoreAddress2, "Suite 104"},
      {field::kStoreCity, "YourTown"},
      {field::kStoreZip, "12345-1234"},
      {field::kThankYouText, "Thank You!"},
      {field::kLogoFile, "Logo1.bmp"},
      {field::kStoreEMail, "store@example.com"},
      {field::kStoreState, "PA"},
      {field::kMonth426, "07"},
      {field::kText113, ""},
      {field::kText1068, ""},
  });
  for (const Case& c : cases) {
    // Starts from a zeroed field and lays the text over its front, so stale bytes behind the text
    // would fail. The text must not be longer than the field, or the copy runs past the vector; an
    // empty text expects zeros throughout.
    std::vector<std::uint8_t> expected(c.field.width, 0);
    std::copy(c.text.begin(), c.text.end(), expected.begin());
    EXPECT_EQ(Slice(record, c.field.offset, c.field.width), expected) << c.field.name;
  }
}

TEST(NewStoreRecord, ComputedValuesLandInTheirFields) {
  const StoreConfig record = NewStoreRecord(Computed());
  EXPECT_EQ(ReadText(record, field::kPassword65), std::string(16, 'P'));
  // The braced list compiles only because the three descriptors have one type. All three fields
  // must receive the same blank password.
  for (const auto& f : {field::kPassword81, field::kPassword97, field::kPassword605}) {
    EXPECT_EQ(ReadText(record, f), std::string(16, 'B')) << f.name;
  }
  EXPECT_EQ(DatabaseSerial(record), 344950725U);
  // 344950725 is 0x148F87C5, low byte first.
  EXPECT_EQ(Slice(record, 195, 4), (std::vector<std::uint8_t>{0xC5, 0x87, 0x8F, 0x14}));
}

TEST(NewStoreRecord, ReservedAndUnassignedBytesAreZero) {
  NewStoreValues v = Computed();
  const StoreConfig record = NewStoreRecord(v);
  // Walks the layout table instead of listing offsets, so a reserved or unassigned field added
  // there is checked without a change here.
  for (const Field& f : kStoreConfigLayout) {
    if (f.kind != FieldKind::kReserved && f.kind != FieldKind::kNotAssigned) continue;
    EXPECT_EQ(Slice(record, f.offset, f.width), std::vector<std::uint8_t>(f.width, 0)) << f.name;
  }
  EXPECT_FALSE(TestFlag<2>(record, field::kFlags414));
}

}  // namespace
}  // namespace crustora::store
