#pragma once

// Little-endian decoding and encoding at byte offsets. Independent of the host's
// byte order and alignment: records are byte layouts, never structs. Below
// every layer: the store's records and the POSIX layer's attribute records
// are read with the same helpers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace crustora::platform {

inline std::uint16_t DecodeU16(std::span<const std::uint8_t, 2> b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8U));
}

inline std::uint32_t DecodeU32(std::span<const std::uint8_t, 4> b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8U) |
         (static_cast<std::uint32_t>(b[2]) << 16U) | (static_cast<std::uint32_t>(b[3]) << 24U);
}

inline void EncodeU32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8U);
  b[2] = static_cast<std::uint8_t>(v >> 16U);
  b[3] = static_cast<std::uint8_t>(v >> 24U);
}

inline void EncodeF32(std::span<std::uint8_t, 4> b, float v) {
  EncodeU32(b, std::bit_cast<std::uint32_t>(v));
}

// The four bytes at `offset` of a record (an array, a vector or a span),
// writable when the record is. The caller keeps offset + 4 within the record.
template <typename Record>
auto At4(Record& record, std::size_t offset) {
  return std::span(record).subspan(offset).template first<4>();
}

}  // namespace crustora::platform
