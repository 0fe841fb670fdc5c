#include "store/store_config.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "store/bytes.h"

namespace crustora::store {

namespace {

void Require(const Field& f, std::initializer_list<FieldKind> kinds) {
  if (f.offset + f.width > kStoreConfigSize ||
      std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) {
    throw std::invalid_argument("store configuration: wrong kind of field");
  }
}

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

// Flags414 of a new store: bits 3, 8, 9, 10, 11 and 12 (the value 7944).
constexpr std::array<unsigned, 6> kNewStoreFlags{3, 8, 9, 10, 11, 12};

}  // namespace

void StoreText(StoreConfig& record, const Field& f, std::string_view text) {
  Require(f, {FieldKind::kNulText, FieldKind::kFixedText, FieldKind::kPassword});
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
  Require(f, {FieldKind::kNulText, FieldKind::kFixedText, FieldKind::kPassword});
  const std::span<const std::uint8_t> bytes = Bytes(record, f);
  auto end = bytes.end();
  if (f.kind == FieldKind::kNulText) end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

void StoreU32(StoreConfig& record, const Field& f, std::uint32_t value) {
  Require(f, {FieldKind::kU32, FieldKind::kInt32, FieldKind::kBitSet});
  store::StoreU32(At4(record, f.offset), value);
}

std::uint32_t ReadU32(const StoreConfig& record, const Field& f) {
  Require(f, {FieldKind::kU32, FieldKind::kInt32, FieldKind::kBitSet});
  return LoadU32(At4(record, f.offset));
}

void StoreF32(StoreConfig& record, const Field& f, float value) {
  Require(f, {FieldKind::kF32});
  store::StoreF32(At4(record, f.offset), value);
}

float ReadF32(const StoreConfig& record, const Field& f) {
  Require(f, {FieldKind::kF32});
  return LoadF32(At4(record, f.offset));
}

void StoreByte(StoreConfig& record, const Field& f, std::uint8_t value) {
  Require(f, {FieldKind::kByte});
  record[f.offset] = value;
}

std::uint8_t ReadByte(const StoreConfig& record, const Field& f) {
  Require(f, {FieldKind::kByte});
  return record[f.offset];
}

void SetFlag(StoreConfig& record, const Field& f, unsigned bit, bool on) {
  Require(f, {FieldKind::kBitSet});
  if (bit >= 32) throw std::invalid_argument("store configuration: flag out of range");
  std::uint8_t& byte = record[f.offset + bit / 8];
  const auto mask = static_cast<std::uint8_t>(1U << (bit % 8));
  byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

bool TestFlag(const StoreConfig& record, const Field& f, unsigned bit) {
  Require(f, {FieldKind::kBitSet});
  if (bit >= 32) throw std::invalid_argument("store configuration: flag out of range");
  return ((static_cast<unsigned>(record[f.offset + bit / 8]) >> (bit % 8)) & 1U) != 0;
}

StoreConfig NewStoreRecord(const NewStoreValues& values) {
  StoreConfig record{};
  for (const NewStoreValue& v : kNewStoreValues) {
    switch (v.field.kind) {
      case FieldKind::kNulText:
      case FieldKind::kFixedText:
        StoreText(record, v.field, v.text);
        break;
      case FieldKind::kInt32:
        StoreU32(record, v.field, v.number);
        break;
      case FieldKind::kF32:
        StoreF32(record, v.field, v.real);
        break;
      case FieldKind::kByte:
        StoreByte(record, v.field, static_cast<std::uint8_t>(v.number));
        break;
      default:
        throw std::logic_error("new store value of an unexpected kind");
    }
  }
  StoreText(record, field::kPassword65, values.password65);
  StoreText(record, field::kPassword81, values.blank_password);
  StoreText(record, field::kPassword97, values.blank_password);
  StoreText(record, field::kPassword605, values.blank_password);
  StoreU32(record, field::kDatabaseSerial, values.database_serial);
  StoreText(record, field::kMonth426, values.month);
  StoreText(record, field::kStoreEMail, values.email);
  StoreU32(record, field::kFlags414, 0);
  for (const unsigned bit : kNewStoreFlags) SetFlag(record, field::kFlags414, bit, true);
  return record;
}

}  // namespace crustora::store
