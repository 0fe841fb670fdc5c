#include "platform/posix/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <span>

#include "platform/posix/error.h"
#include "platform/posix/system_calls.h"
#include "platform/transfer.h"

namespace crustora::platform::posix {

namespace {

// An offset beyond what off_t holds cannot be reached: the system would
// take it for a negative one.
bool Reachable(std::uint64_t offset, std::size_t count) {
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kLimit && count <= kLimit - offset;
}

// Moves the whole of `buffer` at `offset` with `call` (a pread or pwrite of
// the file), each call retried while a signal interrupts it.
template <typename Byte, typename Call>
Status MoveWhole(std::span<Byte> buffer, std::uint64_t offset, std::size_t& moved, Call call) {
  return TransferWhole(
      buffer, moved, [offset, &call](std::span<Byte> rest, std::size_t done, std::size_t& count) {
        const ssize_t result = RetryInterrupted(
            [&] { return call(rest.data(), rest.size(), static_cast<off_t>(offset + done)); });
        if (result < 0) {
          return PosixError(errno);
        }
        count = static_cast<std::size_t>(result);
        return Status::kOk;
      });
}

}  // namespace

PosixFile::~PosixFile() {
  if (descriptor_ >= 0) {
    (void)Sys().close(descriptor_);
  }
}

Status PosixFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) {
  read = 0;
  if (descriptor_ < 0) {
    return Status::kClosed;
  }
  if (!Reachable(offset, buffer.size())) {
    return Status::kOther;
  }
  // A read of 0 bytes is the end of the file.
  return MoveWhole(buffer, offset, read, [this](void* into, std::size_t count, off_t at) {
    return Sys().pread(descriptor_, into, count, at);
  });
}

Status PosixFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                          std::size_t& written) {
  written = 0;
  if (descriptor_ < 0) {
    return Status::kClosed;
  }
  if (!Reachable(offset, data.size())) {
    return Status::kOther;
  }
  const Status room = MakeRoom(offset, data.size());
  if (!Ok(room)) {
    return room;
  }
  // A write of 0 bytes: nothing more fits, and the caller sees a short write.
  return MoveWhole(data, offset, written, [this](const void* from, std::size_t count, off_t at) {
    return Sys().pwrite(descriptor_, from, count, at);
  });
}

// What would stop a write part way is asked before its first byte, so that
// a record is written whole or not at all where the system can tell: a
// file-size limit (ulimit -f) below its end, which would let the write
// through up to the limit and fail it there, and the disk's room for its
// blocks, which fallocate takes without changing the file's size (blocks
// already there cost nothing). A file system that takes no blocks ahead
// (EOPNOTSUPP), or a device (ENODEV, ESPIPE), is written as before.
Status PosixFile::MakeRoom(std::uint64_t offset, std::size_t count) const {
  if (count == 0) {
    return Status::kOk;
  }
  struct rlimit limit {};
  if (Sys().getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    return PosixError(errno);
  }
  if (limit.rlim_cur != RLIM_INFINITY && offset + count > limit.rlim_cur) {
    // The write the limit refuses, on the file it was for.
    CallMade write;
    write.name = Sys().pwrite.name;
    write.handle = static_cast<std::uintptr_t>(descriptor_);
    return PosixErrorOf(write, EFBIG);
  }
  if (RetryInterrupted([&] {
        return Sys().fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                               static_cast<off_t>(count));
      }) != 0 &&
      errno != EOPNOTSUPP && errno != ENODEV && errno != ESPIPE) {
    return PosixError(errno);
  }
  return Status::kOk;
}

Status PosixFile::Size(std::uint64_t& size) {
  size = 0;
  if (descriptor_ < 0) {
    return Status::kClosed;
  }
  struct stat status {};
  if (Sys().fstat(descriptor_, &status) != 0) {
    return PosixError(errno);
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return Status::kOk;
}

Status PosixFile::Flush() {
  if (descriptor_ < 0) {
    return Status::kClosed;
  }
  if (RetryInterrupted([this] { return Sys().fsync(descriptor_); }) != 0) {
    return PosixError(errno);
  }
  return Status::kOk;
}

Status PosixFile::Close() {
  if (descriptor_ < 0) {
    return Status::kClosed;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // On Linux the descriptor is released even when close reports EINTR.
  if (Sys().close(descriptor) != 0 && errno != EINTR) {
    return PosixError(errno);
  }
  return Status::kOk;
}

}  // namespace crustora::platform::posix
