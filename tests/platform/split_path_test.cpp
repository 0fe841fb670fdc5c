// Splitting the executable's path, and telling a folder that is absolute
// from one found from the current folder or drive, against known answers.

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
    ::testing::Values(
        Split{"C:\\SHOP\\RemoveSampleData.exe", "C:", "\\SHOP\\", "RemoveSampleData.exe"},
        Split{"C:\\RemoveSampleData.exe", "C:", "\\", "RemoveSampleData.exe"},
        Split{"D:\\POS\\SHOP 2\\Remove.exe", "D:", "\\POS\\SHOP 2\\", "Remove.exe"},
        Split{"\\\\server\\pos\\Remove.exe", "", "\\\\server\\pos\\", "Remove.exe"},
        Split{"/opt/shop/remove-sample-data", "", "/opt/shop/", "remove-sample-data"},
        Split{"/remove-sample-data", "", "/", "remove-sample-data"},
        Split{"C:/SHOP/Remove.exe", "C:", "/SHOP/", "Remove.exe"},
        Split{"remove-sample-data", "", "", "remove-sample-data"},
        Split{"C:Remove.exe", "C:", "", "Remove.exe"}, Split{"/opt/shop/", "", "/opt/shop/", ""},
        Split{"\\\\?\\C:\\SHOP\\Remove.exe", "", "\\\\?\\C:\\SHOP\\", "Remove.exe"},
        Split{"UNC\\server\\pos\\Remove.exe", "", "UNC\\server\\pos\\", "Remove.exe"}));

struct Folder {
  std::string_view folder;
  bool absolute;
  friend void PrintTo(const Folder& value, std::ostream* out) { *out << value.folder; }
};

class IsAbsoluteFolderTest : public ::testing::TestWithParam<Folder> {};

TEST_P(IsAbsoluteFolderTest, KnowsAFolderThatIsNamedWhateverTheCurrentOneIs) {
  EXPECT_EQ(IsAbsoluteFolder(GetParam().folder), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, IsAbsoluteFolderTest,
    ::testing::Values(
        // A drive, a drive's root, a share, a share's root, in either kind of
        // separator, and the long forms of a drive and a share.
        Folder{"C:\\SHOP\\", true}, Folder{"C:\\", true}, Folder{"s:/", true},
        Folder{"C:/SHOP/", true}, Folder{"\\\\server\\pos\\Crustora\\", true},
        Folder{"\\\\server\\pos\\", true}, Folder{"\\\\server/pos/", true},
        Folder{"\\\\?\\C:\\SHOP\\", true}, Folder{"\\\\?\\C:\\", true},
        Folder{"\\\\?\\UNC\\server\\pos\\Crustora\\", true},
        Folder{"\\\\?\\unc\\server\\pos\\", true},
        // The POSIX build's folders.
        Folder{"/opt/shop/", true}, Folder{"/", true},
        // Found from the current folder or drive.
        Folder{"", false}, Folder{"SHOP\\", false}, Folder{"shop/", false}, Folder{".\\", false},
        Folder{"..\\SHOP\\", false}, Folder{"C:", false}, Folder{"C:SHOP\\", false},
        Folder{"\\SHOP\\", false}, Folder{"\\", false},
        Folder{"UNC\\server\\pos\\Crustora\\", false}, Folder{"1:\\SHOP\\", false},
        // A server without a share, and long forms naming no drive or share.
        Folder{"\\\\server\\", false}, Folder{"\\\\server\\\\", false},
        Folder{"\\\\\\pos\\", false}, Folder{"\\\\?\\", false}, Folder{"\\\\?\\C:SHOP\\", false},
        Folder{"\\\\?\\UNC\\server\\", false}, Folder{"\\\\?\\UNCserver\\pos\\", false},
        // A device, not a folder.
        Folder{"\\\\.\\C:\\", false}));

}  // namespace
}  // namespace crustora::platform
