#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// An open file handle. Reads and writes name their 64-bit offset in an
// OVERLAPPED on a synchronous handle, so no file pointer is kept between
// calls and nothing is buffered in the process.
//
// A file that this open created is removed again when it is closed still
// empty after a write to it failed: a configuration whose creation failed
// must not stay behind as an empty file, which every program of the suite
// would refuse as a damaged configuration.
class Win32File final : public File {
 public:
  // `created` is the path of the file when the open created it, else empty.
  Win32File(HANDLE handle, std::wstring created) : handle_(handle), created_(std::move(created)) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;
  Win32File(Win32File&&) = delete;
  Win32File& operator=(Win32File&&) = delete;
  ~Win32File() override;

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override;
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override;
  Status Size(std::uint64_t& size) override;
  Status Close() override;

 private:
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Whether the file is created, never written and known to be empty.
  bool LeftEmptyByAFailedWrite();

  HANDLE handle_;
  std::wstring created_;
  bool written_ = false;       // a write moved at least one byte
  bool write_failed_ = false;  // a write failed or moved fewer bytes than asked
};

}  // namespace crustora::platform::win32
