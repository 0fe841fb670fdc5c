// The fault-injecting file system: what it counts, which call it fails,
// that a failed call leaves the disk as it was, and what a power cut leaves.

#include "support/fault_injection.h"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/data_files.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/power_cut_file_system.h"
#include "support/private_name.h"
#include "support/program_folder.h"
#include "support/system_boxes.h"

namespace crustora::test {
namespace {

namespace fs = std::filesystem;
using platform::OpenMode;
using platform::Status;

// Stacks a fault injector on a file system that knows what a power cut would lose, on top of a
// program folder, and drives the stack with calls. The first tests make a call fail, fall short or
// pass a limit and compare the status, the log and the files left. The later ones cut the power
// after the calls or at one of them, and compare the folder, the log or the pending changes with
// results worked out by hand. A fault has to be armed before the calls it is to act on, and a test
// with several cases resets the injector before each.
class FaultInjectionTest : public ::testing::Test {
 protected:
  FaultInjectionTest() { folder_.MakeDataFolder(); }

  std::string Path(const char* name) const { return (folder_.data() / name).string(); }
  Status Open(const char* name, std::unique_ptr<platform::File>& file,
              OpenMode mode = OpenMode::kOpenAlways) {
    return fs_.OpenFile(Path(name), mode, file);
  }

  // A power cut armed: the disk below the injector followed.
  void ArmPowerCut(const Fault& fault) {
    fs_.Arm(fault);
    disk_.Follow(fs_);
  }

  // Each layer is built from the one declared above it, and members are built in order of
  // declaration, so these three lines have to keep their order.
  ProgramFolder folder_;
  PowerCutFileSystem disk_{folder_.fs()};
  FaultInjectingFileSystem fs_{disk_};
};

TEST_F(FaultInjectionTest, CountsAndLogsEveryCallInOrder) {
  std::vector<std::uint8_t> buffer(4, 7);
  std::size_t moved = 0;
  std::uint64_t size = 0;
  platform::EntryAttributes found;
  std::unique_ptr<platform::File> file;

  EXPECT_NE(fs_.Exist(Path("NUL")), 0);
  EXPECT_EQ(fs_.CreateFolder((folder_.root() / "CONTROL").string()), Status::kOk);
  ASSERT_EQ(Open("A.DAT", file), Status::kOk);
  EXPECT_EQ(file->WriteAt(0, buffer, moved), Status::kOk);
  EXPECT_EQ(file->ReadAt(0, buffer, moved), Status::kOk);
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(fs_.FindEntry(Path("A.DAT"), found), Status::kOk);
  EXPECT_EQ(fs_.DeleteFile(Path("A.DAT")), Status::kOk);

  const std::vector<FsCall> expected{FsCall::kExist, FsCall::kCreateFolder, FsCall::kOpen,
                                     FsCall::kWrite, FsCall::kRead,         FsCall::kSize,
                                     FsCall::kClose, FsCall::kFind,         FsCall::kDelete};
  ASSERT_EQ(fs_.calls(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fs_.log()[i].call, expected[i]) << i;
    EXPECT_EQ(fs_.calls(expected[i]), 1U) << FsCallName(expected[i]);
  }
  EXPECT_TRUE(fs_.log()[2].created);
  EXPECT_EQ(fs_.log()[3].path, Path("A.DAT"));
  EXPECT_EQ(fs_.log()[3].data, buffer);
  EXPECT_EQ(fs_.log()[4].transferred, 4U);
  EXPECT_FALSE(fs_.fired());
}

TEST_F(FaultInjectionTest, FailsOnlyTheChosenCall) {
  struct Choice {
    std::optional<FsCall> call;
    // Counted from 1 over the calls of the kind chosen, or over all calls where none is.
    std::size_t occurrence;
    // The opens are at 0, 2 and 4, so the second open is 2 and the first find 1; the fifth call of
    // any kind is 4. There is no fourth open, and 99 stands for a fault that never fires.
    std::size_t failing;  // index of the call that fails, in the sequence below
  };
  // The sequence: open, find, open, find, open.
  for (const Choice choice : {Choice{FsCall::kOpen, 2, 2}, Choice{FsCall::kFind, 1, 1},
                              Choice{std::nullopt, 5, 4}, Choice{FsCall::kOpen, 4, 99}}) {
    fs_.Reset();
    fs_.Arm({choice.call, choice.occurrence, FaultEffect::kFail, Status::kDiskFull});
    std::vector<Status> statuses;
    for (int i = 0; i < 5; ++i) {
      // Dropped at the end of the turn without a Close. The log is read below with the same index
      // as the calls, so dropping a file must not add an entry.
      std::unique_ptr<platform::File> file;
      platform::EntryAttributes found;
      statuses.push_back(i % 2 == 0 ? Open("A.DAT", file) : fs_.FindEntry(Path("A.DAT"), found));
    }
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i], i == choice.failing ? Status::kDiskFull : Status::kOk) << i;
      EXPECT_EQ(fs_.log()[i].injected, i == choice.failing) << i;
    }
    EXPECT_EQ(fs_.fired(), choice.failing < statuses.size());
  }
}

TEST_F(FaultInjectionTest, AFailedCallLeavesTheDiskAsItWas) {
  folder_.WriteData("Old.DAT", {1, 2, 3});
  struct Step {
    FsCall call;
    std::function<void()> act;
    std::function<bool()> unchanged;
  };
  const std::vector<Step> steps{
      {FsCall::kOpen,
       [&] {
         std::unique_ptr<platform::File> file;
         EXPECT_EQ(Open("New.DAT", file), Status::kPermissionDenied);
         EXPECT_EQ(file, nullptr);
       },
       [&] { return !folder_.HasData("New.DAT"); }},
      {FsCall::kDelete,
       [&] { EXPECT_EQ(fs_.DeleteFile(Path("Old.DAT")), Status::kPermissionDenied); },
       [&] { return folder_.HasData("Old.DAT"); }},
      {FsCall::kCreateFolder,
       [&] {
         EXPECT_EQ(fs_.CreateFolder((folder_.root() / "X").string()), Status::kPermissionDenied);
       },
       [&] { return !fs::exists(folder_.root() / "X"); }},
      {FsCall::kWrite,
       [&] {
         std::unique_ptr<platform::File> file;
         ASSERT_EQ(Open("Old.DAT", file), Status::kOk);
         const std::vector<std::uint8_t> data{9, 9, 9};
         // Starts at a value no failed write may leave, so the 0 below has to come from the call.
         std::size_t written = 7;
         EXPECT_EQ(file->WriteAt(0, data, written), Status::kPermissionDenied);
         EXPECT_EQ(written, 0U);
       },
       [&] {
         return folder_.ReadData("Old.DAT") == std::vector<std::uint8_t>{1, 2, 3};
       }},
      {FsCall::kExist, [&] { EXPECT_EQ(fs_.Exist(Path("NUL")), 0); },
       [&] { return fs::is_directory(folder_.data()); }},
  };
  for (const Step& step : steps) {
    fs_.Reset();
    fs_.Arm({step.call, 1, FaultEffect::kFail, Status::kPermissionDenied});
    step.act();
    EXPECT_TRUE(fs_.fired()) << FsCallName(step.call);
    EXPECT_TRUE(step.unchanged()) << FsCallName(step.call);
  }
}

TEST_F(FaultInjectionTest, AShortTransferMovesHalfAWriteAndFailsARead) {
  std::vector<std::uint8_t> content(100);
  // Each byte is its own index, so at the end a 5 at byte 5 shows that the short write stopped
  // before it.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
  folder_.WriteData("A.DAT", content);
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(Open("A.DAT", file), Status::kOk);

  // A read comes back short only where the file ends; the fault fails it.
  fs_.Arm({FsCall::kRead, 1, FaultEffect::kShort, Status::kDiskFull});
  // 0xEE is not among the file's bytes 0 to 99, so a read that moved something before it failed
  // would show.
  std::vector<std::uint8_t> buffer(100, 0xEE);
  std::size_t read = 7;
  EXPECT_EQ(file->ReadAt(0, buffer, read), Status::kDiskFull);
  EXPECT_EQ(read, 0U);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xEE));

  // A short write reports success and moves half: 10 bytes asked, 5 written. A caller has to
  // compare the count, as the status does not tell.
  fs_.Arm({FsCall::kWrite, 1, FaultEffect::kShort});
  const std::vector<std::uint8_t> data(10, 0xAA);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, data, written), Status::kOk);
  EXPECT_EQ(written, 5U);
  ASSERT_EQ(file->Close(), Status::kOk);
  const std::vector<std::uint8_t> now = folder_.ReadData("A.DAT");
  EXPECT_EQ(now.size(), 100U);
  EXPECT_EQ(now[4], 0xAA);
  EXPECT_EQ(now[5], 5);
}

TEST_F(FaultInjectionTest, CallsBeyondTheLimitFail) {
  fs_.SetCallLimit(2);
  platform::EntryAttributes found;
  EXPECT_NE(fs_.Exist(Path("NUL")), 0);
  EXPECT_EQ(fs_.FindEntry(Path("."), found), Status::kOk);
  // Using up the limit does not count as reaching it; the third call, refused with kOther, does.
  EXPECT_FALSE(fs_.limit_reached());
  EXPECT_EQ(fs_.FindEntry(Path("."), found), Status::kOther);
  EXPECT_TRUE(fs_.limit_reached());
}

using Bytes = std::vector<std::uint8_t>;
using Keep = std::vector<bool>;

// The program folder: each file by its path below the root with its bytes,
// each folder by its path with a final '/'.
std::map<std::string, Bytes> Contents(const fs::path& root) {
  std::map<std::string, Bytes> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      // The final '/' keeps a folder apart from an empty file, as both have no bytes.
      contents[name + "/"] = {};
    } else {
      contents[name] = ReadBytes(entry.path());
    }
  }
  return contents;
}

// The calls logged, each by its name, "made" for an open that made its file
// and "lost" for what the power cut undid.
std::string Logged(const std::vector<FsEvent>& log) {
  std::string text;
  for (const FsEvent& event : log) {
    if (!text.empty()) text += ", ";
    text += FsCallName(event.call);
    // Added in this order, a file made and then undone reads "open made lost".
    if (event.call == FsCall::kOpen && event.created) text += " made";
    if (event.lost) text += " lost";
  }
  return text;
}

// The calls a test makes through the injector, each expected to succeed.
class Calls {
 public:
  Calls(FaultInjectingFileSystem& fs, fs::path root) : fs_(fs), root_(std::move(root)) {}

  // A path below the program folder.
  std::string Path(const char* name) const { return (root_ / name).string(); }
  void MakeFolder(const char* name) {
    EXPECT_EQ(fs_.CreateFolder(Path(name)), Status::kOk) << name;
  }
  // The caller owns the file. Letting it go without Close adds nothing to the log, so a row may
  // write to a temporary and expect just "open, write lost".
  std::unique_ptr<platform::File> Open(const char* name, OpenMode mode) {
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(fs_.OpenFile(Path(name), mode, file), Status::kOk) << name;
    return file;
  }
  static void Write(platform::File& file, std::uint64_t offset, const Bytes& data) {
    std::size_t written = 0;
    EXPECT_EQ(file.WriteAt(offset, data, written), Status::kOk);
  }
  void Rename(const char* from, const char* to) {
    EXPECT_EQ(fs_.RenameNoReplace(Path(from), Path(to)), Status::kOk) << from;
  }
  void Delete(const char* name) { EXPECT_EQ(fs_.DeleteFile(Path(name)), Status::kOk) << name; }

 private:
  FaultInjectingFileSystem& fs_;
  fs::path root_;
};

// Each step of the model of a power cut, in a folder that holds Old.DAT
// (1 2 3, with rights of its own): the calls made, then the power cut, and
// the folder and log as worked out by hand.
TEST_F(FaultInjectionTest, APowerCutKeepsWhatTheCallsPutOnTheDisk) {
  constexpr auto kRights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  struct Row {
    const char* what;
    std::function<void(Calls&)> calls;
    std::map<std::string, Bytes> after;
    const char* log;
  };
  const std::vector<Row> table{
      {"a write without a flush is lost",
       [](Calls& c) {
         Calls::Write(*c.Open("DATA/Old.DAT", OpenMode::kOpenExisting), 0, {9, 9});
       },
       {{"DATA/", {}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "open, write lost"},
      {"a flushed write is kept, and a write after the flush lost",
       [](Calls& c) {
         const auto file = c.Open("DATA/Old.DAT", OpenMode::kOpenExisting);
         Calls::Write(*file, 0, {9, 9});
         EXPECT_EQ(file->Flush(), Status::kOk);
         // Offset 2 overlaps the old 3: kept, this write would give 9 9 8 8 instead of 9 9 3.
         Calls::Write(*file, 2, {8, 8});
       },
       {{"DATA/", {}}, {"DATA/Old.DAT", {9, 9, 3}}},
       "open, write, flush, write lost"},
      {"a file made without a rename in its folder is lost, flushed or not",
       [](Calls& c) {
         const auto file = c.Open("DATA/New.DAT", OpenMode::kCreateNew);
         Calls::Write(*file, 0, {5});
         // Puts the bytes on the disk but not the name, which takes a rename in the same folder.
         // The flush itself is not marked lost.
         EXPECT_EQ(file->Flush(), Status::kOk);
       },
       {{"DATA/", {}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "open made lost, write lost, flush"},
      {"a renamed file is kept under its new name, with the bytes flushed before",
       [](Calls& c) {
         const auto file = c.Open("DATA/New.tmp", OpenMode::kCreateNew);
         Calls::Write(*file, 0, {5, 6});
         EXPECT_EQ(file->Flush(), Status::kOk);
         // Comes after the flush, and closing does not flush, so the 7 is lost: the renamed file
         // holds 5 6.
         Calls::Write(*file, 2, {7});
         EXPECT_EQ(file->Close(), Status::kOk);
         c.Rename("DATA/New.tmp", "DATA/New.DAT");
       },
       {{"DATA/", {}}, {"DATA/New.DAT", {5, 6}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "open made, write, flush, write lost, close, rename"},
      {"a rename puts the folder's earlier names on the disk, a file never flushed empty",
       [](Calls& c) {
         // The rename further down settles this deletion too, since it puts the folder's names on
         // the disk as they then are. The 4 was never flushed, so T.DAT is there with no bytes.
         c.Delete("DATA/Old.DAT");
         const auto file = c.Open("DATA/T.tmp", OpenMode::kCreateNew);
         Calls::Write(*file, 0, {4});
         EXPECT_EQ(file->Close(), Status::kOk);
         c.Rename("DATA/T.tmp", "DATA/T.DAT");
       },
       {{"DATA/", {}}, {"DATA/T.DAT", {}}},
       "delete, open made, write lost, close, rename"},
      {"a deletion without a rename after it is undone",
       [](Calls& c) { c.Delete("DATA/Old.DAT"); },
       {{"DATA/", {}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "delete lost"},
      {"a deleted file comes back as itself where a new file took its name",
       [](Calls& c) {
         // No rename follows, so neither the deletion nor the new name reaches the disk. The name
         // leads to the old file again, and the flushed 4 is gone with the new one.
         c.Delete("DATA/Old.DAT");
         const auto file = c.Open("DATA/Old.DAT", OpenMode::kCreateNew);
         Calls::Write(*file, 0, {4});
         EXPECT_EQ(file->Flush(), Status::kOk);
       },
       {{"DATA/", {}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "delete lost, open made lost, write lost, flush"},
      {"a folder made goes with everything in it, its renames too",
       [](Calls& c) {
         // The rename settles names inside NEW, but NEW itself is a name in the root, where no
         // rename took place. Without the folder nothing in it can be reached, so the rename is
         // lost as well.
         c.MakeFolder("NEW/");
         const auto file = c.Open("NEW/A.tmp", OpenMode::kCreateNew);
         EXPECT_EQ(file->Flush(), Status::kOk);
         EXPECT_EQ(file->Close(), Status::kOk);
         c.Rename("NEW/A.tmp", "NEW/A.DAT");
       },
       {{"DATA/", {}}, {"DATA/Old.DAT", {1, 2, 3}}},
       "create folder lost, open made lost, flush, close, rename lost"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(folder_.data());
    folder_.WriteData("Old.DAT", {1, 2, 3});
    fs::permissions(folder_.data() / "Old.DAT", kRights);
    folder_.NewRun();
    fs_.Reset();
    // Calls are counted from 1, so occurrence 0 matches none of them: the calls go through and the
    // power fails at CutPower.
    ArmPowerCut({std::nullopt, 0, FaultEffect::kPowerCut});
    Calls calls(fs_, folder_.root());
    row.calls(calls);

    fs_.CutPower();

    EXPECT_EQ(Contents(folder_.root()), row.after);
    EXPECT_EQ(Logged(fs_.log()), row.log);
    // A file brought back after a deletion must have its rights again, not just its bytes. Some
    // rows may expect Old.DAT to be gone, hence the condition.
    if (row.after.contains("DATA/Old.DAT")) {
      EXPECT_EQ(fs::status(folder_.data() / "Old.DAT").permissions(), kRights);
    }
  }
}

// The power fails at the armed call, which does nothing: what the calls
// before it wrote and did not flush is lost, and the run's files are closed.
TEST_F(FaultInjectionTest, APowerCutAtACallEndsTheRunThere) {
  folder_.WriteData("Old.DAT", {1, 2, 3});
  ArmPowerCut({FsCall::kFlush, 1, FaultEffect::kPowerCut});
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(Open("Old.DAT", file, OpenMode::kOpenExisting), Status::kOk);
  std::size_t written = 0;
  ASSERT_EQ(file->WriteAt(0, Bytes{9}, written), Status::kOk);

  EXPECT_THROW((void)file->Flush(), RunEnded);

  EXPECT_EQ(folder_.ReadData("Old.DAT"), (Bytes{1, 2, 3}));
  // The flush is in the log as the call the power failed at: injected, but not lost, as it had
  // done nothing to undo.
  EXPECT_EQ(Logged(fs_.log()), "open, write lost, flush");
  EXPECT_TRUE(fs_.log().back().injected);
  fs_.Reset();
  // The reset clears the injector, not the state of the file: a handle from before the cut stays
  // closed and cannot write to the folder.
  EXPECT_EQ(file->WriteAt(0, Bytes{9}, written), Status::kClosed);
  EXPECT_EQ(folder_.ReadData("Old.DAT"), (Bytes{1, 2, 3}));
}

// A deletion of the POSIX layer is two system calls: the move of the file
// to its private name, then the removal of that name. A power cut keeps
// either, both or neither of them; the second alone changes nothing, and
// the call is undone only where the first is lost.
TEST_F(FaultInjectionTest, APowerCutMayKeepADeletionHalfDone) {
  struct Row {
    // keep[0] is the move to the private name, keep[1] the removal of that name.
    Keep keep;
    bool named, aside;
    const char* log;
  };
  const std::vector<Row> table{
      {{false, false}, true, false, "delete lost"},
      {{true, false}, false, true, "delete"},
      {{false, true}, true, false, "delete lost"},
      {{true, true}, false, false, "delete"},
  };
  // With {true, false} the move lasts and the removal does not, so the bytes are under the private
  // name. With {false, true} the removal has no such name to act on, and the file stays where it
  // was.
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::PrintToString(row.keep));
    fs::remove_all(folder_.data());
    folder_.WriteData("CrusHist.DAT", {1, 2, 3});
    const fs::path aside = *PrivateNameOf(folder_.data() / "CrusHist.DAT");
    folder_.NewRun();
    fs_.Reset();
    ArmPowerCut({std::nullopt, 0, FaultEffect::kPowerCut});
    std::size_t pending = 0;
    // Called at the cut with the number of pending changes; the answer says which to keep. pending
    // stays 0 until then, so the 2 expected below also shows that the choice was asked for.
    disk_.ChooseKept([&](std::size_t changes) {
      pending = changes;
      return row.keep;
    });
    ASSERT_EQ(fs_.DeleteFile(Path("CrusHist.DAT")), Status::kOk);

    fs_.CutPower();

    EXPECT_EQ(pending, 2U);
    // One entry for each pending change, naming the change it depends on: the move needs none, the
    // removal needs change 0, the move.
    EXPECT_EQ(disk_.needs_at_cut(), (std::vector<std::optional<std::size_t>>{std::nullopt, 0}));
    EXPECT_EQ(folder_.HasData("CrusHist.DAT"), row.named);
    EXPECT_EQ(fs::exists(aside), row.aside);
    if (row.aside) {
      EXPECT_EQ(ReadBytes(aside), (Bytes{1, 2, 3}));
    }
    if (row.named) {
      EXPECT_EQ(folder_.ReadData("CrusHist.DAT"), (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(Logged(fs_.log()), row.log);
  }
}

// A write is pending by the 512-byte sectors it changed: those it left as
// they were are no change, and a sector of a file that has no name on the
// disk needs the change that names it. Old.DAT holds 1 2 3.
TEST_F(FaultInjectionTest, AWriteIsPendingByTheSectorsItChanged) {
  using Needs = std::vector<std::optional<std::size_t>>;
  struct Row {
    const char* what;
    std::function<void(Calls&)> calls;
    Needs needs;
  };
  const std::vector<Row> table{
      {"the same bytes written again change nothing",
       [](Calls& c) {
         Calls::Write(*c.Open("DATA/Old.DAT", OpenMode::kOpenExisting), 0, {1, 2, 3});
       },
       {}},
      {"600 bytes at 100 change the sectors 0 and 1",
       [](Calls& c) {
         // Bytes 100 to 699: up to 511 in sector 0, the rest in sector 1. Old.DAT has its name on
         // the disk, so neither needs another change.
         Calls::Write(*c.Open("DATA/Old.DAT", OpenMode::kOpenExisting), 100, Bytes(600, 7));
       },
       {std::nullopt, std::nullopt}},
      {"a new file's sectors need its name",
       [](Calls& c) {
         // Change 0 is the new name. 513 bytes fill sector 0 and put one byte into sector 1, and
         // both depend on change 0.
         Calls::Write(*c.Open("DATA/New.DAT", OpenMode::kCreateNew), 0, Bytes(513, 7));
       },
       {std::nullopt, 0, 0}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    fs::remove_all(folder_.data());
    folder_.WriteData("Old.DAT", {1, 2, 3});
    folder_.NewRun();
    fs_.Reset();
    ArmPowerCut({std::nullopt, 0, FaultEffect::kPowerCut});
    Calls calls(fs_, folder_.root());
    row.calls(calls);

    fs_.CutPower();

    EXPECT_EQ(disk_.needs_at_cut(), row.needs);
  }
}

// A file that the finishing of deletions removed comes back from the power
// cut under its private name, with its bytes, rights and attribute word.
TEST_F(FaultInjectionTest, AFileAPowerCutBringsBackKeepsItsAttributes) {
  if (const std::string why = CannotHideIn(folder_.data()); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  folder_.WriteData("CrusHist.DAT", {1, 2, 3});
  // Sets the folder up as a deletion cut off between its two steps leaves it, which is what
  // FinishDeletions works on.
  const fs::path aside = MoveToPrivateName(folder_.data() / "CrusHist.DAT");
  // The archive attribute (0x20), which a deletion does not refuse.
  constexpr std::string_view kArchive = "0x20";
  // size() leaves out the terminating zero, so the attribute is four characters long and the
  // comparison at the end can be exact.
  ASSERT_EQ(::setxattr(aside.c_str(), "user.DOSATTRIB", kArchive.data(), kArchive.size(), 0), 0);
  constexpr auto kRights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
  fs::permissions(aside, kRights);
  ArmPowerCut({std::nullopt, 0, FaultEffect::kPowerCut});
  // Joining an empty name adds the separator at the end of the folder's path.
  ASSERT_EQ(fs_.FinishDeletions((folder_.data() / "").string(), kStoreFileNames), Status::kOk);
  // The file has to be gone before the cut, or its presence afterwards would prove nothing.
  ASSERT_FALSE(fs::exists(aside));

  fs_.CutPower();

  EXPECT_EQ(Logged(fs_.log()), "finish deletions lost");
  // The private name is the only one: the cut undoes the finishing, not the move made before it.
  ASSERT_EQ(folder_.DataNames(), std::vector<std::string>{aside.filename().string()});
  EXPECT_EQ(ReadBytes(aside), (Bytes{1, 2, 3}));
  EXPECT_EQ(fs::status(aside).permissions(), kRights);
  std::array<char, 8> word{};
  const ssize_t length = ::getxattr(aside.c_str(), "user.DOSATTRIB", word.data(), word.size());
  // getxattr returns -1 on failure, which the cast to size_t below would turn into a huge length.
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::string_view(word.data(), static_cast<std::size_t>(length)), kArchive);
}

}  // namespace
}  // namespace crustora::test
