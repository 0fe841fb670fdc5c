#include "platform/win32/file.h"

#include <algorithm>

#include "platform/transfer.h"
#include "platform/win32/error.h"
#include "platform/win32/system_calls.h"

namespace crustora::platform::win32 {

namespace {

// One ReadFile or WriteFile moves at most this much; larger buffers loop.
constexpr std::size_t kChunk = std::size_t{1} << 30U;

// How much of `rest` one call is asked to move.
DWORD Ask(std::size_t rest) { return static_cast<DWORD>(std::min(rest, kChunk)); }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  return overlapped;
}

}  // namespace

Win32File::~Win32File() { (void)Close(); }

Status Win32File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) {
  read = 0;
  if (!open()) return Status::kClosed;
  return TransferWhole(
      buffer, read,
      [this, offset](std::span<std::uint8_t> rest, std::size_t done, std::size_t& count) {
        OVERLAPPED where = At(offset + done);
        DWORD got = 0;
        if (Sys().ReadFile(handle_, rest.data(), Ask(rest.size()), &got, &where) == FALSE) {
          const DWORD error = GetLastError();
          // The offset lies at or past the end: nothing more to read.
          if (error != ERROR_HANDLE_EOF) return Failure(error);
        }
        count = got;
        return Status::kOk;
      });
}

Status Win32File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                          std::size_t& written) {
  written = 0;
  if (!open()) return Status::kClosed;
  // A write of 0 bytes is a short write: the caller reports the disk as full.
  return TransferWhole(
      data, written,
      [this, offset](std::span<const std::uint8_t> rest, std::size_t done, std::size_t& count) {
        OVERLAPPED where = At(offset + done);
        DWORD put = 0;
        if (Sys().WriteFile(handle_, rest.data(), Ask(rest.size()), &put, &where) == FALSE) {
          return Failure(GetLastError());
        }
        count = put;
        return Status::kOk;
      });
}

Status Win32File::Size(std::uint64_t& size) {
  size = 0;
  if (!open()) return Status::kClosed;
  LARGE_INTEGER length{};
  if (Sys().GetFileSizeEx(handle_, &length) == FALSE) return LastError();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return Status::kOk;
}

Status Win32File::Flush() {
  if (!open()) return Status::kClosed;
  if (Sys().FlushFileBuffers(handle_) == FALSE) return LastError();
  return Status::kOk;
}

Status Win32File::Close() {
  if (!open()) return Status::kClosed;
  const BOOL closed = Sys().CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return closed != FALSE ? Status::kOk : LastError();
}

}  // namespace crustora::platform::win32
