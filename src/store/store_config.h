#pragma once

// The store configuration: one packed 2048-byte record, record 1 of
// Crustora.CFG. Every field is read and written at its byte offset by the
// rules of its kind; the record is always read and written whole, so bytes
// the system does not interpret are carried over on every rewrite.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace crustora::store {

inline constexpr std::size_t kStoreConfigSize = 2048;
using StoreConfig = std::array<std::uint8_t, kStoreConfigSize>;

enum class FieldKind {
  kReserved,     // no meaning; zero in a new store
  kNotAssigned,  // set by no field; zero in a new store
  kNulText,      // at most width - 1 characters and a NUL behind them
  kFixedText,    // exactly width characters, padded with spaces
  kPassword,     // fixed text of 16 holding scrambled bytes
  kU32,
  kInt32,
  kF32,
  kByte,
  kBitSet,  // 32 flags: bit n is bit n % 8 of byte n / 8
};

// A field as the layout describes it.
struct Field {
  std::size_t offset;
  std::size_t width;
  FieldKind kind;
  std::string_view name;
};

// A field whose kind is part of its type. The accessors below take only the
// kinds they handle, so storing a text into a number field, or a flag beyond
// bit 31, does not compile.
template <FieldKind Kind>
struct FieldOf {
  std::size_t offset;
  std::size_t width;
  std::string_view name;
  static constexpr FieldKind kind = Kind;
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions): every field is one
  constexpr operator Field() const { return {offset, width, Kind, name}; }
};

namespace field {
// clang-format off
inline constexpr FieldOf<FieldKind::kReserved> kReserved0{0, 20, "reserved 0"};
inline constexpr FieldOf<FieldKind::kNulText> kText20{20, 41, "Text20"};
inline constexpr FieldOf<FieldKind::kInt32> kInt61{61, 4, "Int61"};
inline constexpr FieldOf<FieldKind::kPassword> kPassword65{65, 16, "Password65"};
inline constexpr FieldOf<FieldKind::kPassword> kPassword81{81, 16, "Password81"};
inline constexpr FieldOf<FieldKind::kPassword> kPassword97{97, 16, "Password97"};
inline constexpr FieldOf<FieldKind::kNulText> kText113{113, 41, "Text113"};
inline constexpr FieldOf<FieldKind::kNulText> kText154{154, 41, "Text154"};
inline constexpr FieldOf<FieldKind::kU32> kDatabaseSerial{195, 4, "DatabaseSerial"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreName{199, 41, "StoreName"};
inline constexpr FieldOf<FieldKind::kFixedText> kAreaCode{240, 3, "AreaCode"};
inline constexpr FieldOf<FieldKind::kFixedText> kStorePhone{243, 14, "StorePhone"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreAddress1{257, 41, "StoreAddress1"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreAddress2{298, 41, "StoreAddress2"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreCity{339, 21, "StoreCity"};
inline constexpr FieldOf<FieldKind::kFixedText> kStoreState{360, 2, "StoreState"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreZip{362, 11, "StoreZip"};
inline constexpr FieldOf<FieldKind::kNulText> kStoreEMail{373, 41, "StoreEMail"};
inline constexpr FieldOf<FieldKind::kBitSet> kFlags414{414, 4, "Flags414"};
inline constexpr FieldOf<FieldKind::kInt32> kInt418{418, 4, "Int418"};
inline constexpr FieldOf<FieldKind::kF32> kFloat422{422, 4, "Float422"};
inline constexpr FieldOf<FieldKind::kFixedText> kMonth426{426, 2, "Month426"};
inline constexpr FieldOf<FieldKind::kReserved> kReserved428{428, 4, "reserved 428"};
inline constexpr FieldOf<FieldKind::kNulText> kThankYouText{432, 21, "ThankYouText"};
inline constexpr FieldOf<FieldKind::kNulText> kLogoFile{453, 71, "LogoFile"};
inline constexpr FieldOf<FieldKind::kInt32> kInt524{524, 4, "Int524"};
inline constexpr FieldOf<FieldKind::kInt32> kInt528{528, 4, "Int528"};
inline constexpr FieldOf<FieldKind::kF32> kConfigVersion{532, 4, "ConfigVersion"};
inline constexpr FieldOf<FieldKind::kInt32> kInt536{536, 4, "Int536"};
inline constexpr FieldOf<FieldKind::kInt32> kInt540{540, 4, "Int540"};
inline constexpr FieldOf<FieldKind::kReserved> kReserved544{544, 20, "reserved 544"};
inline constexpr FieldOf<FieldKind::kNulText> kText564{564, 41, "Text564"};
inline constexpr FieldOf<FieldKind::kPassword> kPassword605{605, 16, "Password605"};
inline constexpr FieldOf<FieldKind::kReserved> kReserved621{621, 4, "reserved 621"};
inline constexpr FieldOf<FieldKind::kInt32> kInt625{625, 4, "Int625"};
inline constexpr FieldOf<FieldKind::kNotAssigned> kUnassigned629{629, 1, "not assigned 629"};
inline constexpr FieldOf<FieldKind::kByte> kByte630{630, 1, "Byte630"};
inline constexpr FieldOf<FieldKind::kByte> kByte631{631, 1, "Byte631"};
inline constexpr FieldOf<FieldKind::kFixedText> kChar632{632, 1, "Char632"};
inline constexpr FieldOf<FieldKind::kNulText> kText633{633, 41, "Text633"};
inline constexpr FieldOf<FieldKind::kNulText> kText674{674, 65, "Text674"};
inline constexpr FieldOf<FieldKind::kNotAssigned> kUnassigned739{739, 287, "not assigned 739"};
inline constexpr FieldOf<FieldKind::kNulText> kText1026{1026, 41, "Text1026"};
inline constexpr FieldOf<FieldKind::kByte> kByte1067{1067, 1, "Byte1067"};
inline constexpr FieldOf<FieldKind::kNulText> kText1068{1068, 980, "Text1068"};
// clang-format on
}  // namespace field

// Every field in offset order; together they cover the 2048 bytes once.
inline constexpr std::array<Field, 45> kStoreConfigLayout{
    field::kReserved0,      field::kText20,        field::kInt61,       field::kPassword65,
    field::kPassword81,     field::kPassword97,    field::kText113,     field::kText154,
    field::kDatabaseSerial, field::kStoreName,     field::kAreaCode,    field::kStorePhone,
    field::kStoreAddress1,  field::kStoreAddress2, field::kStoreCity,   field::kStoreState,
    field::kStoreZip,       field::kStoreEMail,    field::kFlags414,    field::kInt418,
    field::kFloat422,       field::kMonth426,      field::kReserved428, field::kThankYouText,
    field::kLogoFile,       field::kInt524,        field::kInt528,      field::kConfigVersion,
    field::kInt536,         field::kInt540,        field::kReserved544, field::kText564,
    field::kPassword605,    field::kReserved621,   field::kInt625,      field::kUnassigned629,
    field::kByte630,        field::kByte631,       field::kChar632,     field::kText633,
    field::kText674,        field::kUnassigned739, field::kText1026,    field::kByte1067,
    field::kText1068,
};

// The serial of the sample database shipped with the suite.
inline constexpr std::uint32_t kSampleDatabaseSerial = 12345678;
// The version this program stamps on the record: the project's version
// (major, a point, minor; 2.1) read as the nearest single-precision number,
// bytes 66 66 06 40 for 2.1. The build defines it from the project's.
inline constexpr float kProgramVersion = CRUSTORA_PROGRAM_VERSION;

namespace detail {
constexpr bool CoversTheRecordOnce() {
  std::size_t next = 0;
  for (const Field& f : kStoreConfigLayout) {
    if (f.offset != next || f.width == 0) return false;
    next = f.offset + f.width;
  }
  return next == kStoreConfigSize;
}
}  // namespace detail
// So every field lies inside the record, and no accessor needs to check.
static_assert(detail::CoversTheRecordOnce(), "the fields cover the 2048 bytes once, in order");

template <FieldKind Kind>
concept TextKind =
    Kind == FieldKind::kNulText || Kind == FieldKind::kFixedText || Kind == FieldKind::kPassword;
// The 4-byte fields read and written as their little-endian pattern.
template <FieldKind Kind>
concept WordKind =
    Kind == FieldKind::kU32 || Kind == FieldKind::kInt32 || Kind == FieldKind::kBitSet;

namespace detail {
void WriteText(StoreConfig& record, const Field& field, std::string_view text);
std::string ReadText(const StoreConfig& record, const Field& field);
void SetFlag(StoreConfig& record, std::size_t offset, unsigned bit, bool on);
bool TestFlag(const StoreConfig& record, std::size_t offset, unsigned bit);
}  // namespace detail

// Text fields (NUL text, fixed text, password), by the rules of their kind.
template <FieldKind Kind>
requires TextKind<Kind>
void WriteText(StoreConfig& record, const FieldOf<Kind>& field, std::string_view text) {
  detail::WriteText(record, field, text);
}
template <FieldKind Kind>
requires TextKind<Kind> std::string ReadText(const StoreConfig& record,
                                             const FieldOf<Kind>& field) {
  return detail::ReadText(record, field);
}

template <FieldKind Kind>
requires WordKind<Kind>
void WriteU32(StoreConfig& record, const FieldOf<Kind>& field, std::uint32_t value) {
  platform::EncodeU32(platform::At4(record, field.offset), value);
}
template <FieldKind Kind>
requires WordKind<Kind> std::uint32_t ReadU32(const StoreConfig& record,
                                              const FieldOf<Kind>& field) {
  return platform::DecodeU32(platform::At4(record, field.offset));
}

inline void WriteF32(StoreConfig& record, const FieldOf<FieldKind::kF32>& field, float value) {
  platform::EncodeF32(platform::At4(record, field.offset), value);
}

// Flag `Bit` (0 to 31) of a bit set.
template <unsigned Bit>
requires(Bit < 32) void SetFlag(StoreConfig& record, const FieldOf<FieldKind::kBitSet>& field,
                                bool on) {
  detail::SetFlag(record, field.offset, Bit, on);
}
template <unsigned Bit>
requires(Bit < 32) bool TestFlag(const StoreConfig& record,
                                 const FieldOf<FieldKind::kBitSet>& field) {
  return detail::TestFlag(record, field.offset, Bit);
}

inline std::uint32_t DatabaseSerial(const StoreConfig& record) {
  return ReadU32(record, field::kDatabaseSerial);
}

// The values of a new store that are made at creation time.
struct NewStoreValues {
  std::string password65;      // the scrambled initial password, 16 bytes
  std::string blank_password;  // 16 scrambled spaces, for the other three
  std::uint32_t database_serial = 0;
  std::string month;  // two digits, 01 to 12
  std::string email;  // placeholder address, at most 40 characters
};

// A complete new record: 2048 zero bytes, then every field's new-store value.
StoreConfig NewStoreRecord(const NewStoreValues& values);

// Whether the record is one that NewStoreRecord makes, whatever its
// scrambled passwords, serial, month and e-mail address: every other byte
// holds a new store's value, and the three blank password fields are alike.
bool IsNewStoreRecord(const StoreConfig& record);

}  // namespace crustora::store
