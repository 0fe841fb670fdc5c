#pragma once

// What a layer must make of a system that moves fewer bytes than asked, as a
// file share does: each layer's test points its read and write rows at ones
// that move a few bytes a call, then calls ExpectWholeTransfers on a new,
// empty file of its own.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"
#include "platform/system_call.h"
#include "support/files.h"

namespace crustora::test {

// Points every row of `table` back at the system's own function when it ends,
// however the test ends.
template <typename Table>
class RowsRestored {
 public:
  explicit RowsRestored(Table& table) : table_(table) {}
  ~RowsRestored() { platform::RestoreSystemCalls(table_); }
  RowsRestored(const RowsRestored&) = delete;
  RowsRestored& operator=(const RowsRestored&) = delete;
  RowsRestored(RowsRestored&&) = delete;
  RowsRestored& operator=(RowsRestored&&) = delete;

 private:
  Table& table_;
};

// The most bytes such a row moves a call.
inline constexpr std::size_t kMovedInPart = 100;

// A record is written and read whole, with no zeros in place of bytes the
// file holds; a read comes back short only where the file ends. Closes
// `file`, which is open on the empty file at `path`.
inline void ExpectWholeTransfers(platform::File& file, const std::filesystem::path& path) {
  using platform::Status;
  std::vector<std::uint8_t> record(2048);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::size_t written = 0;
  EXPECT_EQ(file.WriteAt(0, record, written), Status::kOk);
  EXPECT_EQ(written, record.size());
  std::vector<std::uint8_t> back(record.size(), 0xEE);
  std::size_t read = 0;
  EXPECT_EQ(file.ReadAt(0, back, read), Status::kOk);
  EXPECT_EQ(read, record.size());
  EXPECT_EQ(back, record);
  // Where the file ends, the read is short: 250 bytes are left after 1798.
  EXPECT_EQ(file.ReadAt(1798, back, read), Status::kOk);
  EXPECT_EQ(read, 250U);
  EXPECT_EQ(file.Close(), Status::kOk);
  EXPECT_EQ(ReadBytes(path), record);
}

}  // namespace crustora::test
