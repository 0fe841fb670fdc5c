#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// An open file handle. Reads and writes name their 64-bit offset in an
// OVERLAPPED on a synchronous handle, so no file pointer is kept between
// calls and nothing is buffered in the process.
class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;
  Win32File(Win32File&&) = delete;
  Win32File& operator=(Win32File&&) = delete;
  ~Win32File() override;

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override;
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override;
  Status Size(std::uint64_t& size) override;
  Status Flush() override;
  Status Close() override;

 private:
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
};

}  // namespace crustora::platform::win32
