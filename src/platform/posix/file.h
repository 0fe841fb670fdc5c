#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace crustora::platform::posix {

// An open file descriptor. Reads and writes go straight to the system at the
// given offset (pread and pwrite), so the descriptor's own position is never
// used and nothing is buffered.
class PosixFile : public File {
 public:
  // Takes ownership of the descriptor.
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  PosixFile(PosixFile&&) = delete;
  PosixFile& operator=(PosixFile&&) = delete;
  ~PosixFile() override;

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override;
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override;
  Status Size(std::uint64_t& size) override;
  Status Flush() override;
  Status Close() override;

 private:
  // Whether a write of `count` bytes at `offset` can be made whole: within
  // the file-size limit, and its blocks on the disk. kDiskFull when not.
  Status MakeRoom(std::uint64_t offset, std::size_t count) const;

  int descriptor_;
};

}  // namespace crustora::platform::posix
