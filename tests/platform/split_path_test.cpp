// Splitting the executable's path, against known answers.

#include "platform/split_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace crustora::platform {
namespace {

struct Split {
  std::string_view full;
  std::string_view drive;
  std::string_view directory;
  std::string_view name;
  friend void PrintTo(const Split& value, std::ostream* out) { *out << value.full; }
};

class SplitPathTest : public ::testing::TestWithParam<Split> {};

TEST_P(SplitPathTest, SplitsDriveDirectoryAndName) {
  const Split expected = GetParam();
  std::string drive = "stale";
  std::string directory = "stale";
  std::string name = "stale";
  SplitPath(expected.full, drive, directory, name);
  EXPECT_EQ(drive, expected.drive);
  EXPECT_EQ(directory, expected.directory);
  EXPECT_EQ(name, expected.name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathTest,
    ::testing::Values(Split{"C:\\SHOP\\RemoveSampleData.exe", "C:", "\\SHOP\\",
                            "RemoveSampleData.exe"},
                      Split{"C:\\RemoveSampleData.exe", "C:", "\\", "RemoveSampleData.exe"},
                      Split{"D:\\POS\\SHOP 2\\Remove.exe", "D:", "\\POS\\SHOP 2\\", "Remove.exe"},
                      Split{"\\\\server\\pos\\Remove.exe", "", "\\\\server\\pos\\", "Remove.exe"},
                      Split{"/opt/shop/remove-sample-data", "", "/opt/shop/", "remove-sample-data"},
                      Split{"/remove-sample-data", "", "/", "remove-sample-data"},
                      Split{"C:/SHOP/Remove.exe", "C:", "/SHOP/", "Remove.exe"},
                      Split{"remove-sample-data", "", "", "remove-sample-data"},
                      Split{"C:Remove.exe", "C:", "", "Remove.exe"},
                      Split{"/opt/shop/", "", "/opt/shop/", ""}));

}  // namespace
}  // namespace crustora::platform
