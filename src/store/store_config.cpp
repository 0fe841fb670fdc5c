#include "store/store_config.h"

#include <algorithm>
#include <span>

#include "platform/bytes.h"

namespace crustora::store {

namespace {

std::span<std::uint8_t> Bytes(StoreConfig& record, const Field& f) {
  return std::span(record).subspan(f.offset, f.width);
}
std::span<const std::uint8_t> Bytes(const StoreConfig& record, const Field& f) {
  return std::span(record).subspan(f.offset, f.width);
}

// The constant part of a new store, in record order. Texts follow the storing
// rule of their field's kind; numbers are stored as their little-endian
// pattern; fields not listed (reserved, not assigned, empty texts and zero
// numbers) keep the zero bytes the record starts with.
struct NewStoreValue {
  Field field;
  std::string_view text;
  std::uint32_t number = 0;
  float real = 0.0F;
};

// clang-format off
constexpr std::array kNewStoreValues{
    NewStoreValue{field::kText20,        "XYZ Pizza Shop"},
    NewStoreValue{field::kInt61,         {}, 999},
    NewStoreValue{field::kStoreName,     "XYZ Pizza Shop"},
    NewStoreValue{field::kAreaCode,      "724"},
    NewStoreValue{field::kStorePhone,    "(724) 555-4200"},
    NewStoreValue{field::kStoreAddress1, "123 Any Street"},
    NewStoreValue{field::kStoreAddress2, "Suite 104"},
    NewStoreValue{field::kStoreCity,     "YourTown"},
    NewStoreValue{field::kStoreState,    "PA"},
    NewStoreValue{field::kStoreZip,      "12345-1234"},
    NewStoreValue{field::kInt418,        {}, 30720000},
    NewStoreValue{field::kFloat422,      {}, 0, 0.06F},
    NewStoreValue{field::kThankYouText,  "Thank You!"},
    NewStoreValue{field::kLogoFile,      "Logo1.bmp"},
    NewStoreValue{field::kConfigVersion, {}, 0, kProgramVersion},
    NewStoreValue{field::kInt536,        {}, 0x0100007F},  // 127.0.0.1, first octet lowest
    NewStoreValue{field::kInt540,        {}, 172},
    NewStoreValue{field::kByte630,       {}, 4},
    NewStoreValue{field::kByte631,       {}, 40},
    NewStoreValue{field::kChar632,       " "},
    NewStoreValue{field::kByte1067,      {}, 1},
};
// clang-format on

// Every value of the table is of a kind that NewStoreRecord stores.
constexpr bool EveryNewStoreValueHasAKindItStores() {
  for (const NewStoreValue& v : kNewStoreValues) {
    switch (v.field.kind) {
      case FieldKind::kNulText:
      case FieldKind::kFixedText:
      case FieldKind::kInt32:
      case FieldKind::kF32:
      case FieldKind::kByte:
        break;
      default:
        return false;
    }
  }
  return true;
}
static_assert(EveryNewStoreValueHasAKindItStores());

}  // namespace

namespace detail {

void WriteText(StoreConfig& record, const Field& f, std::string_view text) {
  const std::span<std::uint8_t> bytes = Bytes(record, f);
  if (f.kind == FieldKind::kNulText) {
    // The bytes behind the NUL are left as they were.
    const std::size_t count = std::min(text.size(), f.width - 1);
    std::copy_n(text.begin(), count, bytes.begin());
    bytes[count] = 0;
    return;
  }
  const std::size_t count = std::min(text.size(), f.width);
  std::copy_n(text.begin(), count, bytes.begin());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end(), std::uint8_t{' '});
}

std::string ReadText(const StoreConfig& record, const Field& f) {
  const std::span<const std::uint8_t> bytes = Bytes(record, f);
  auto end = bytes.end();
  if (f.kind == FieldKind::kNulText) end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

void SetFlag(StoreConfig& record, std::size_t offset, unsigned bit, bool on) {
  std::uint8_t& byte = record[offset + bit / 8];
  const auto mask = static_cast<std::uint8_t>(1U << (bit % 8));
  byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

bool TestFlag(const StoreConfig& record, std::size_t offset, unsigned bit) {
  return ((static_cast<unsigned>(record[offset + bit / 8]) >> (bit % 8)) & 1U) != 0;
}

}  // namespace detail

StoreConfig NewStoreRecord(const NewStoreValues& values) {
  StoreConfig record{};
  for (const NewStoreValue& v : kNewStoreValues) {
    switch (v.field.kind) {
      case FieldKind::kInt32:
        platform::EncodeU32(platform::At4(record, v.field.offset), v.number);
        break;
      case FieldKind::kF32:
        platform::EncodeF32(platform::At4(record, v.field.offset), v.real);
        break;
      case FieldKind::kByte:
        record[v.field.offset] = static_cast<std::uint8_t>(v.number);
        break;
      default:  // a text: the table holds no other kind
        detail::WriteText(record, v.field, v.text);
        break;
    }
  }
  WriteText(record, field::kPassword65, values.password65);
  WriteText(record, field::kPassword81, values.blank_password);
  WriteText(record, field::kPassword97, values.blank_password);
  WriteText(record, field::kPassword605, values.blank_password);
  WriteU32(record, field::kDatabaseSerial, values.database_serial);
  WriteText(record, field::kMonth426, values.month);
  WriteText(record, field::kStoreEMail, values.email);
  WriteU32(record, field::kFlags414, 0);
  // Bits 3, 8, 9, 10, 11 and 12: the value 7944.
  SetFlag<3>(record, field::kFlags414, true);
  SetFlag<8>(record, field::kFlags414, true);
  SetFlag<9>(record, field::kFlags414, true);
  SetFlag<10>(record, field::kFlags414, true);
  SetFlag<11>(record, field::kFlags414, true);
  SetFlag<12>(record, field::kFlags414, true);
  return record;
}

bool IsNewStoreRecord(const StoreConfig& record) {
  // The record made again from its own computed values must be the record.
  NewStoreValues values;
  values.password65 = ReadText(record, field::kPassword65);
  values.blank_password = ReadText(record, field::kPassword81);
  values.database_serial = DatabaseSerial(record);
  values.month = ReadText(record, field::kMonth426);
  values.email = ReadText(record, field::kStoreEMail);
  return NewStoreRecord(values) == record;
}

}  // namespace crustora::store
