#pragma once

// A file open through the layer under test, read whole through it: for the
// suites that check what the layer wrote or reads.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"
#include "support/print_status.h"

namespace crustora::test {

// Its contents, as far as the layer reads them; a failed call fails the test.
// The files read whole this way are a few bytes long, on 32-bit builds too.
inline std::string ReadWhole(platform::File& file) {
  std::uint64_t size = 0;
  EXPECT_EQ(file.Size(size), platform::Status::kOk);
  EXPECT_LE(size, std::numeric_limits<std::size_t>::max());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t read = 0;
  EXPECT_EQ(file.ReadAt(0, bytes, read), platform::Status::kOk);
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read)};
}

}  // namespace crustora::test
