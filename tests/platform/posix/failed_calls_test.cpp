// The POSIX layer when a system call below it fails: the failure is what the
// caller is told, never "not found", and nothing is made in its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/posix/file_system.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;

class FailedCallTest : public ::testing::Test {
 protected:
  // The configuration as another program spelled it.
  void SetUp() override { test::WriteText(folder_ / "crustora.cfg", std::string(2048, 'x')); }

  std::string Asked() const { return (folder_ / "Crustora.CFG").string(); }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  test::TemporaryFolder temporary_;
  const fs::path& folder_ = temporary_.path();
  PosixFileSystem fs_;
};

struct Failure {
  std::string_view call;
  test::SystemError error;
};

// The search for another spelling (the folder opened and read) fails: an
// open that may create must not make a second configuration beside the one
// it could not see, and a search must say that it failed.
TEST_F(FailedCallTest, AFailedLetterCaseSearchIsAFailureAndCreatesNothing) {
  const auto failures = std::to_array<Failure>({
      {"opendir", EIO},
      {"opendir", EACCES},
      {"opendir", EMFILE},
      {"opendir", ENOENT},
      {"readdir", EIO},
      {"readdir", ENOENT},
  });
  for (const Failure& f : failures) {
    const test::SysFault fault{f.call, 1, f.error};
    SCOPED_TRACE(test::Describe(fault));
    test::SystemCallFaults faults;

    faults.Arm(fault);
    std::unique_ptr<File> file;
    const Status opened = fs_.OpenFile(Asked(), OpenMode::kOpenAlways, file);
    EXPECT_TRUE(faults.fired());
    EXPECT_NE(opened, Status::kOk);
    EXPECT_NE(opened, Status::kFileNotFound);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(Entries(), 1U) << "a second configuration was made";

    faults.Reset();
    faults.Arm(fault);
    EntryAttributes found;
    const Status searched = fs_.FindEntry(Asked(), found);
    EXPECT_TRUE(faults.fired());
    EXPECT_NE(searched, Status::kOk);
    EXPECT_NE(searched, Status::kFileNotFound);
    EXPECT_NE(searched, Status::kPathNotFound);
  }
}

// With no failure the same calls find the one file.
TEST_F(FailedCallTest, WithoutAFailureTheOtherSpellingIsFound) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.OpenFile(Asked(), OpenMode::kOpenAlways, file), Status::kOk);
  EXPECT_EQ(Entries(), 1U);
}

// A folder that cannot be listed to its end gives the failure and no names,
// never a part of the folder; a folder removed while it is read (ENOENT) is
// a path not found.
TEST_F(FailedCallTest, AFailedListingGivesItsFailureAndNoNames) {
  test::WriteText(folder_ / "CrusCust.DAT", "customers");
  struct Case {
    test::SysFault fault;
    Status status;
  };
  for (const Case& c : {
           Case{{"opendir", 1, EIO}, Status::kOther},
           Case{{"opendir", 1, EACCES}, Status::kPermissionDenied},
           Case{{"opendir", 1, EMFILE}, Status::kOutOfHandles},
           Case{{"opendir", 1, ENOMEM}, Status::kOutOfMemory},
           Case{{"readdir", 1, EIO}, Status::kOther},
           Case{{"readdir", 3, EIO}, Status::kOther},  // after two names were read
           Case{{"readdir", 2, ENOENT}, Status::kPathNotFound},
       }) {
    SCOPED_TRACE(test::Describe(c.fault));
    test::SystemCallFaults faults;
    faults.Arm(c.fault);
    std::vector<std::string> names{"left from before"};
    EXPECT_EQ(fs_.ListNames(folder_.string() + "/", "", names), c.status);
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(names, std::vector<std::string>{});
    EXPECT_EQ(faults.calls("closedir"), faults.calls("opendir") - (c.fault.call == "opendir"))
        << "a folder opened was not closed";
  }
}

// Attributes that cannot be read are no attributes: a hidden file would be
// taken for a plain one, and deleted.
TEST_F(FailedCallTest, AFailedAttributeReadIsAFailure) {
  const fs::path hidden = folder_ / "CrusHist.DAT";
  if (const std::string why = test::CannotHideIn(folder_); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  test::WriteText(hidden, "h");
  ASSERT_TRUE(test::SetHidden(hidden, true));
  for (const test::SystemError error : test::ErrorsOf("getxattr")) {
    test::SystemCallFaults faults;
    faults.Arm(test::SysFault{"getxattr", 1, error});
    EntryAttributes found;
    const Status searched = fs_.FindEntry(hidden.string(), found);
    EXPECT_TRUE(faults.fired());
    EXPECT_NE(searched, Status::kOk) << error;
    EXPECT_NE(searched, Status::kFileNotFound) << error;
    EXPECT_FALSE(found.hidden && searched == Status::kOk);
  }
  EntryAttributes found;
  ASSERT_EQ(fs_.FindEntry(hidden.string(), found), Status::kOk);
  EXPECT_TRUE(found.hidden);
}

// An ENOENT for a name the folder lists is a lie or a race; either way the
// entry is looked for again rather than taken for missing.
TEST_F(FailedCallTest, ANotFoundForAListedNameIsAskedAgain) {
  const std::string exact = (folder_ / "crustora.cfg").string();
  for (const std::string_view call : {"lstat", "open"}) {
    test::SystemCallFaults faults;
    faults.Arm(test::SysFault{call, 1, ENOENT});
    std::unique_ptr<File> file;
    EntryAttributes found;
    const Status status = call == "open" ? fs_.OpenFile(exact, OpenMode::kOpenAlways, file)
                                         : fs_.FindEntry(exact, found);
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(status, Status::kOk) << call;
    EXPECT_EQ(Entries(), 1U);
  }
}

// A new name given without replacing: renameat2 where the file system knows
// RENAME_NOREPLACE, a link and an unlink where it refuses it (EINVAL), then
// the folder put on the disk. A name taken meanwhile (EEXIST) and any other
// failure leave both names as they were; a folder that cannot be flushed is
// reported, though the name is given. A failure leaves its line in the trail
// (syslog) when the seam returns it, with the file a descriptor is open on
// (readlink, asked while it is open); a name taken is an answer and leaves
// none.
TEST(RenameNoReplaceCalls, EachStepAndEachFailure) {
  struct Case {
    std::optional<test::SysFault> fault;
    Status status;
    bool named;
    std::vector<std::string_view> tail;  // the calls from the rename on
  };
  const std::vector<Case> cases{
      {std::nullopt, Status::kOk, true, {"renameat2", "open", "fsync", "close"}},
      {test::SysFault{"renameat2", 1, EINVAL},
       Status::kOk,
       true,
       {"renameat2", "linkat", "unlinkat", "open", "fsync", "close"}},
      {test::SysFault{"renameat2", 1, EEXIST}, Status::kFileExists, false, {"renameat2"}},
      {test::SysFault{"renameat2", 1, EIO}, Status::kOther, false, {"renameat2", "syslog"}},
      {test::SysFault{"renameat2", 1, EROFS},
       Status::kReadOnlyMedium,
       false,
       {"renameat2", "syslog"}},
      {test::SysFault{"fsync", 1, EIO},
       Status::kOther,
       true,
       {"renameat2", "open", "fsync", "readlink", "close", "syslog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.has_value() ? test::Describe(*c.fault) : "no failure");
    test::TemporaryFolder folder;
    test::WriteText(folder.path() / "Crustora.CFG.new00", "record");
    const std::unique_ptr<FileSystem> fs = NewNativeFileSystem();
    test::SystemCallFaults faults;

    if (c.fault.has_value()) faults.Arm(*c.fault);
    const Status status = fs->RenameNoReplace((folder.path() / "Crustora.CFG.new00").string(),
                                              (folder.path() / "Crustora.CFG").string());

    EXPECT_EQ(status, c.status);
    EXPECT_EQ(test::Listing(folder.path()),
              std::vector<std::string>{c.named ? "Crustora.CFG" : "Crustora.CFG.new00"});
    std::vector<std::string_view> calls;
    for (const test::SysEvent& event : faults.log()) calls.push_back(event.call);
    const auto rename = std::find(calls.begin(), calls.end(), "renameat2");
    EXPECT_EQ(std::vector<std::string_view>(rename, calls.end()), c.tail);
  }
}

}  // namespace
}  // namespace crustora::platform::posix
