// The POSIX layer's harness below the seam: the cases both layers' harnesses
// pass (support/system_call_faults_cases.h), and what it does as Linux does.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/posix/system_calls.h"
#include "support/system_call_faults.h"
#include "support/system_call_faults_cases.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

using test::SysFault;
using test::SystemCallFaults;
using test::SystemError;

// Two calls of the layer for the shared cases: a look-up and the making of
// a folder.
struct PosixCalls {
  static constexpr std::string_view kLookUp = "stat";
  static constexpr std::string_view kMake = "mkdir";
  static constexpr SystemError kDenied = EACCES;
  static constexpr SystemError kNoDisk = EIO;
  static constexpr SystemError kMissing = ENOENT;
  static SystemCalls& Table() { return Sys(); }
  static bool LookUp(const std::filesystem::path& path) {
    struct stat entry {};
    return Sys().stat(path.c_str(), &entry) == 0;
  }
  static bool Make(const std::filesystem::path& path) {
    return Sys().mkdir(path.c_str(), 0700) == 0;
  }
  static SystemError LastError() { return static_cast<SystemError>(errno); }
  static int PretendToMake(const char* /*path*/, mode_t /*mode*/) { return 0; }
};

}  // namespace
}  // namespace crustora::platform::posix

namespace crustora::test {
INSTANTIATE_TYPED_TEST_SUITE_P(PosixSystemCallFaults, SystemCallFaultsTest,
                               platform::posix::PosixCalls);
}  // namespace crustora::test

namespace crustora::platform::posix {
namespace {

// A close or closedir that fails has still released what it closed, as on
// Linux; a folder that cannot be opened or read is a null pointer.
TEST(PosixSystemCallFaultsTest, EachCallFailsAsTheSystemFailsIt) {
  const test::TemporaryFolder folder;
  const std::string path = folder.path().string();
  {
    SystemCallFaults faults;
    const int descriptor = Sys().open(path.c_str(), O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(descriptor, 0);
    faults.Arm(SysFault{"close", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().close(descriptor), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the descriptor is still open";
  }
  {
    SystemCallFaults faults;
    DIR* listing = Sys().opendir(path.c_str());
    ASSERT_NE(listing, nullptr);
    const int descriptor = dirfd(listing);
    faults.Arm(SysFault{"readdir", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().readdir(listing), nullptr);
    EXPECT_EQ(errno, EIO);
    faults.Arm(SysFault{"closedir", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().closedir(listing), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the folder is still open";

    faults.Arm(SysFault{"opendir", 2, EMFILE});  // the second of the harness's life
    errno = 0;
    EXPECT_EQ(Sys().opendir(path.c_str()), nullptr);
    EXPECT_EQ(errno, EMFILE);
  }
}

// Only /proc/self/exe is answered with the test's path, and a buffer too
// small for it gets the path cut to fit, as readlink cuts it.
TEST(PosixSystemCallFaultsTest, OnlyTheExecutablesLinkIsAnsweredForTheTest) {
  const test::TemporaryFolder folder;
  const std::string link = (folder.path() / "link").string();
  ASSERT_EQ(symlink("target", link.c_str()), 0);
  SystemCallFaults faults;
  faults.SetExecutablePath("/shop/RemoveSampleData.exe");
  std::array<char, 64> buffer{};
  EXPECT_EQ(Sys().readlink(link.c_str(), buffer.data(), buffer.size()), 6);
  EXPECT_EQ(std::string(buffer.data(), 6), "target");
  EXPECT_EQ(Sys().readlink("/proc/self/exe", buffer.data(), 5), 5);
  EXPECT_EQ(std::string(buffer.data(), 5), "/shop");
  EXPECT_EQ(Sys().readlink("/proc/self/exe", buffer.data(), buffer.size()), 26);
  EXPECT_EQ(std::string(buffer.data(), 26), "/shop/RemoveSampleData.exe");
}

}  // namespace
}  // namespace crustora::platform::posix
