// Whole runs of the utility on the Win32 layer where another program holds a
// file of the store open, as Windows itself decides what that allows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_utility.h"
#include "platform/platform.h"
#include "sample_store.h"
#include "support/program_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::test {
namespace {

using win32::HeldFile;

TEST(RemovalWin32Test, AHeldFileStaysAndTheOtherFilesAreRemoved) {
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
  HeldFile holder(folder.data() / "CrusItem.DAT", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(holder.handle(), INVALID_HANDLE_VALUE);
  folder.boxes().Answer(platform::kIdYes);

  EXPECT_EQ(app::RunUtility(folder.os()), 0);

  EXPECT_EQ(folder.DataNames(), std::vector<std::string>{"CrusItem.DAT"});
  ASSERT_FALSE(folder.boxes().shown().empty());
  EXPECT_EQ(folder.boxes().shown().back().text, "Sample Data Removed!");
}

// Another program holding the configuration exclusively: the configuration
// is there but cannot be opened, which is no missing one, and no new store
// can be written into it either. The start-up check shows the file creation
// error at once, before it asks about or deletes any data file, and passes;
// the removal then ends without a word, and every file stays.
TEST(StartupWin32Test, AConfigurationHeldExclusivelyShowsTheCreationErrorAndDeletesNothing) {
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
  HeldFile holder(folder.data() / "Crustora.CFG", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(holder.handle(), INVALID_HANDLE_VALUE);
  for (int i = 0; i < 7; ++i) folder.boxes().Answer(platform::kIdYes);

  EXPECT_EQ(app::RunUtility(folder.os()), 0);

  EXPECT_EQ(folder.boxes().Titles(), std::vector<std::string>{"File Creation ERROR!"});
  holder.Release();
  EXPECT_EQ(folder.DataNames().size(), 7U);
}

}  // namespace
}  // namespace crustora::test
