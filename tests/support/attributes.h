#pragma once

// Sets the file attributes that the suite cares about, the way the platform
// under test keeps them. Implemented once for POSIX and once for Win32.
//
// Each setter says whether the attribute took and, if not, why; the caller
// asserts it (ASSERT_TRUE(SetHidden(path, true))), so that a file meant to be
// hidden never goes on as a plain one unnoticed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace crustora::test {

[[nodiscard]] ::testing::AssertionResult SetReadOnly(const std::filesystem::path& path, bool on);
[[nodiscard]] ::testing::AssertionResult SetHidden(const std::filesystem::path& path, bool on);
[[nodiscard]] ::testing::AssertionResult SetSystem(const std::filesystem::path& path, bool on);

// Why the files of `folder` cannot be made hidden or system, or empty when
// they can. A test that needs such a file skips with this reason.
std::string CannotHideIn(const std::filesystem::path& folder);

// Marks a file sparse where the platform has to be asked, so that a write far
// beyond its end leaves a hole rather than gibibytes of zeros on disk.
[[nodiscard]] ::testing::AssertionResult MakeSparse(const std::filesystem::path& path);

}  // namespace crustora::test
