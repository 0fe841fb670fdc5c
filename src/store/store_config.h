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

struct Field {
  std::size_t offset;
  std::size_t width;
  FieldKind kind;
  std::string_view name;
};

namespace field {
// clang-format off
inline constexpr Field kReserved0     {0,    20,  FieldKind::kReserved,    "reserved 0"};
inline constexpr Field kText20        {20,   41,  FieldKind::kNulText,     "Text20"};
inline constexpr Field kInt61         {61,   4,   FieldKind::kInt32,       "Int61"};
inline constexpr Field kPassword65    {65,   16,  FieldKind::kPassword,    "Password65"};
inline constexpr Field kPassword81    {81,   16,  FieldKind::kPassword,    "Password81"};
inline constexpr Field kPassword97    {97,   16,  FieldKind::kPassword,    "Password97"};
inline constexpr Field kText113       {113,  41,  FieldKind::kNulText,     "Text113"};
inline constexpr Field kText154       {154,  41,  FieldKind::kNulText,     "Text154"};
inline constexpr Field kDatabaseSerial{195,  4,   FieldKind::kU32,         "DatabaseSerial"};
inline constexpr Field kStoreName     {199,  41,  FieldKind::kNulText,     "StoreName"};
inline constexpr Field kAreaCode      {240,  3,   FieldKind::kFixedText,   "AreaCode"};
inline constexpr Field kStorePhone    {243,  14,  FieldKind::kFixedText,   "StorePhone"};
inline constexpr Field kStoreAddress1 {257,  41,  FieldKind::kNulText,     "StoreAddress1"};
inline constexpr Field kStoreAddress2 {298,  41,  FieldKind::kNulText,     "StoreAddress2"};
inline constexpr Field kStoreCity     {339,  21,  FieldKind::kNulText,     "StoreCity"};
inline constexpr Field kStoreState    {360,  2,   FieldKind::kFixedText,   "StoreState"};
inline constexpr Field kStoreZip      {362,  11,  FieldKind::kNulText,     "StoreZip"};
inline constexpr Field kStoreEMail    {373,  41,  FieldKind::kNulText,     "StoreEMail"};
inline constexpr Field kFlags414      {414,  4,   FieldKind::kBitSet,      "Flags414"};
inline constexpr Field kInt418        {418,  4,   FieldKind::kInt32,       "Int418"};
inline constexpr Field kFloat422      {422,  4,   FieldKind::kF32,         "Float422"};
inline constexpr Field kMonth426      {426,  2,   FieldKind::kFixedText,   "Month426"};
inline constexpr Field kReserved428   {428,  4,   FieldKind::kReserved,    "reserved 428"};
inline constexpr Field kThankYouText  {432,  21,  FieldKind::kNulText,     "ThankYouText"};
inline constexpr Field kLogoFile      {453,  71,  FieldKind::kNulText,     "LogoFile"};
inline constexpr Field kInt524        {524,  4,   FieldKind::kInt32,       "Int524"};
inline constexpr Field kInt528        {528,  4,   FieldKind::kInt32,       "Int528"};
inline constexpr Field kConfigVersion {532,  4,   FieldKind::kF32,         "ConfigVersion"};
inline constexpr Field kInt536        {536,  4,   FieldKind::kInt32,       "Int536"};
inline constexpr Field kInt540        {540,  4,   FieldKind::kInt32,       "Int540"};
inline constexpr Field kReserved544   {544,  20,  FieldKind::kReserved,    "reserved 544"};
inline constexpr Field kText564       {564,  41,  FieldKind::kNulText,     "Text564"};
inline constexpr Field kPassword605   {605,  16,  FieldKind::kPassword,    "Password605"};
inline constexpr Field kReserved621   {621,  4,   FieldKind::kReserved,    "reserved 621"};
inline constexpr Field kInt625        {625,  4,   FieldKind::kInt32,       "Int625"};
inline constexpr Field kUnassigned629 {629,  1,   FieldKind::kNotAssigned, "not assigned 629"};
inline constexpr Field kByte630       {630,  1,   FieldKind::kByte,        "Byte630"};
inline constexpr Field kByte631       {631,  1,   FieldKind::kByte,        "Byte631"};
inline constexpr Field kChar632       {632,  1,   FieldKind::kFixedText,   "Char632"};
inline constexpr Field kText633       {633,  41,  FieldKind::kNulText,     "Text633"};
inline constexpr Field kText674       {674,  65,  FieldKind::kNulText,     "Text674"};
inline constexpr Field kUnassigned739 {739,  287, FieldKind::kNotAssigned, "not assigned 739"};
inline constexpr Field kText1026      {1026, 41,  FieldKind::kNulText,     "Text1026"};
inline constexpr Field kByte1067      {1067, 1,   FieldKind::kByte,        "Byte1067"};
inline constexpr Field kText1068      {1068, 980, FieldKind::kNulText,     "Text1068"};
// clang-format on
}  // namespace field

// Every field in offset order; together they cover the 2048 bytes once.
inline constexpr std::array kStoreConfigLayout{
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
// The version this program stamps on the record: 2.1 as the nearest
// single-precision number, bytes 66 66 06 40.
inline constexpr float kProgramVersion = 2.1F;

// Text fields (NUL text, fixed text, password). Storing into a field of
// another kind, and a field outside the record, are programming errors
// (std::invalid_argument).
void StoreText(StoreConfig& record, const Field& field, std::string_view text);
std::string ReadText(const StoreConfig& record, const Field& field);

// 4-byte numbers (u32, int32, bit set) as their little-endian pattern.
void StoreU32(StoreConfig& record, const Field& field, std::uint32_t value);
std::uint32_t ReadU32(const StoreConfig& record, const Field& field);
void StoreF32(StoreConfig& record, const Field& field, float value);
float ReadF32(const StoreConfig& record, const Field& field);
void StoreByte(StoreConfig& record, const Field& field, std::uint8_t value);
std::uint8_t ReadByte(const StoreConfig& record, const Field& field);
void SetFlag(StoreConfig& record, const Field& field, unsigned bit, bool on);
bool TestFlag(const StoreConfig& record, const Field& field, unsigned bit);

inline std::uint32_t DatabaseSerial(const StoreConfig& record) {
  return ReadU32(record, field::kDatabaseSerial);
}
inline float ConfigVersion(const StoreConfig& record) {
  return ReadF32(record, field::kConfigVersion);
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

}  // namespace crustora::store
