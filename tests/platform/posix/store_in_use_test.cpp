// The store while the suite's other programs use it: they open, read and
// save its files while a deletion is under way, and a shop's exports fill its
// folder. Other processes here are real ones (fork); the system-call table
// only chooses the moment at which they act.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/creation_mode.h"
#include "platform/posix/file_system.h"
#include "platform/posix/system_calls.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_boxes.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadText;
using test::WriteText;

// What runs just after the deletion's write lease is granted, with the
// descriptor that holds it.
std::function<void(int)> g_after_lease;

int FcntlThenAct(int descriptor, int command, int argument) {
  const int result = Sys().fcntl.real(descriptor, command, argument);
  if (command == F_SETLEASE && argument == F_WRLCK && result == 0 && g_after_lease) {
    std::function<void(int)> act;
    act.swap(g_after_lease);  // once
    act(descriptor);
  }
  return result;
}

// What runs just after the deletion has moved the file to its private name,
// before it looks at that name (the first lstat of a private name).
std::function<void()> g_after_move;

int LstatThenAct(const char* path, struct stat* entry) {
  if (g_after_move && std::string_view(path).ends_with(".removing")) {
    std::function<void()> act;
    act.swap(g_after_move);  // once
    act();
  }
  return Sys().lstat.real(path, entry);
}

class StoreInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "fcntl", FcntlThenAct));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "lstat", LstatThenAct));
  }
  void TearDown() override {
    StopActing();
    g_after_lease = nullptr;
    g_after_move = nullptr;
  }
  // Gives the rows back to the system, for a test that fails calls with the
  // harness below the seam instead, which takes only a table of the system's
  // own functions.
  static void StopActing() {
    RestoreSystemCall(Sys(), "fcntl");
    RestoreSystemCall(Sys(), "lstat");
  }

  std::string At(std::string_view name) const {
    return folder_.path().string() + "/" + std::string(name);
  }
  fs::path On(std::string_view name) const { return folder_.path() / name; }

  test::TemporaryFolder folder_;
  PosixFileSystem fs_;
};

// Another program, a process of its own: runs `act` and ends, 0 when it did
// what it was to do.
pid_t Spawn(const std::function<bool()>& act) {
  const pid_t child = fork();
  if (child == 0) _exit(act() ? 0 : 1);
  return child;
}

bool EndedWell(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Saves `path` the usual way: a new file with `text` is written beside it and
// renamed over the name. True when it is done.
bool SaveInPlace(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".TMP";
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool written =
      file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return file >= 0 && close(file) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

// Another program that holds a file open (read only) from its construction
// until its end; it waits on its own open, when a lease makes that wait. It
// reads what the file held, as it got it, into `first_bytes()`.
class Holder {
 public:
  // `inherited`: a descriptor of the deletion's that the new process got by
  // the fork and that another program would not have; closed first.
  explicit Holder(const std::string& path, int inherited = -1) {
    if (pipe2(told_.data(), O_CLOEXEC) != 0) return;
    process_ = fork();
    if (process_ == 0) {
      if (inherited >= 0) (void)close(inherited);
      const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      std::array<char, 64> text{};
      const ssize_t count = file < 0 ? -1 : read(file, text.data(), text.size());
      const std::size_t told = count < 0 ? 0 : static_cast<std::size_t>(count);
      (void)write(told_[1], text.data(), told);
      (void)close(told_[1]);
      pause();  // holds the file open until it is ended
      _exit(0);
    }
    (void)close(told_[1]);
    told_[1] = -1;
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  Holder(Holder&&) = delete;
  Holder& operator=(Holder&&) = delete;
  ~Holder() { End(); }

  bool started() const { return process_ > 0; }
  // What its read gave, once its open has returned.
  std::string first_bytes() {
    std::array<char, 64> text{};
    const ssize_t count = read(told_[0], text.data(), text.size());
    return count <= 0 ? std::string() : std::string(text.data(), static_cast<std::size_t>(count));
  }
  void End() {
    if (process_ > 0) {
      (void)kill(process_, SIGKILL);
      (void)waitpid(process_, nullptr, 0);
      process_ = -1;
    }
    for (int& end : told_) {
      if (end >= 0) (void)close(end);
      end = -1;
    }
  }

 private:
  std::array<int, 2> told_{-1, -1};
  pid_t process_ = -1;
};

// The private name a deletion gives the file at `path` while it decides,
// with the file's own inode, as a run cut short leaves it.
std::string MoveAside(const fs::path& path) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) return {};
  const fs::path aside = path.parent_path() / ("." + path.filename().string() + "." +
                                               std::to_string(entry.st_ino) + ".removing");
  return rename(path.c_str(), aside.c_str()) == 0 ? aside.filename().string() : std::string();
}

// Waits until another process's open has begun to break the lease held on
// `descriptor`; false after five seconds.
bool LeaseBreakBegun(int descriptor) {
  for (int tries = 0; tries < 500; ++tries) {
    if (Sys().fcntl.real(descriptor, F_GETLEASE, 0) != F_WRLCK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Another program opens the file to read it while the deletion holds its
// lease: the system then sends SIGIO, whose default action would end the
// process. The run goes on, notices the break, and the file stays at its
// name for the reader, whose open succeeds.
TEST_F(StoreInUseTest, AReaderThatOpensTheFileDuringTheDeletionKeepsIt) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string path = On("CrusCust.DAT").string();
  pid_t reader = -1;
  bool broken = false;
  g_after_lease = [&](int descriptor) {
    reader = fork();
    if (reader == 0) {
      // The copy of the deletion's descriptor goes first: a reader is
      // another program, and while the copy is open the lease stays held
      // until the system breaks it by force, 45 seconds on.
      (void)close(descriptor);
      const int opened = open(path.c_str(), O_RDONLY);
      std::array<char, 9> text{};
      const bool read_it = opened >= 0 && read(opened, text.data(), text.size()) == 9 &&
                           std::string_view(text.data(), text.size()) == "customers";
      _exit(read_it ? 0 : 1);
    }
    broken = reader > 0 && LeaseBreakBegun(descriptor);
  };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_GT(reader, 0);
  EXPECT_TRUE(broken) << "the reader's open never broke the lease";
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader did not read the file";
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "customers");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
}

// Another program saves the file the safe way (a new file written, then
// renamed over the name) and keeps the new file open, after the deletion
// opened and checked the old one: the new file is neither deleted nor moved,
// and nothing is left under another name.
TEST_F(StoreInUseTest, AFileSavedInItsPlaceDuringTheDeletionStays) {
  WriteText(On("CrusCust.DAT"), "customers");
  std::array<int, 2> saved{};
  ASSERT_EQ(pipe2(saved.data(), O_CLOEXEC), 0);
  const std::string temporary = On("CrusCust.TMP").string();
  const std::string path = On("CrusCust.DAT").string();
  pid_t saver = -1;
  g_after_lease = [&](int /*descriptor*/) {
    saver = fork();
    if (saver == 0) {
      const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      const bool done =
          file >= 0 && write(file, "saved", 5) == 5 && rename(temporary.c_str(), path.c_str()) == 0;
      const char byte = done ? 's' : 'x';
      (void)write(saved[1], &byte, 1);
      pause();  // holds the new file open until it is ended
      _exit(0);
    }
    char byte = 0;
    if (saver < 0 || read(saved[0], &byte, 1) != 1 || byte != 's') saver = -1;
  };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_GT(saver, 0) << "the save did not happen";
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "saved");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  (void)kill(saver, SIGKILL);
  (void)waitpid(saver, nullptr, 0);
  (void)close(saved[0]);
  (void)close(saved[1]);
}

// The name of a file whose deletion has begun is taken while the file is
// away: another program opened the file (its open failed on the lease, as a
// program that itself takes leases opens, and broke it), and another saved
// the file the usual way, a new file renamed over the free name. The
// deletion cannot give the name back; the moved file is superseded, and as
// no one holds it open it goes. The new file stays at the name, and nothing
// stays under a private name.
TEST_F(StoreInUseTest, ASupersededFileThatNoOneHoldsOpenIsRemoved) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string path = On("CrusCust.DAT").string();
  bool broken = false;
  bool saved = false;
  g_after_lease = [&](int descriptor) {
    const pid_t prober = Spawn([&] {
      return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) < 0 && errno == EWOULDBLOCK;
    });
    broken = EndedWell(prober) && LeaseBreakBegun(descriptor);
  };
  g_after_move = [&] { saved = EndedWell(Spawn([&] { return SaveInPlace(path, "saved"); })); };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  EXPECT_TRUE(broken) << "the other program's open never broke the lease";
  EXPECT_TRUE(saved) << "the save did not happen";
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "saved");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
}

// The same, but the program that opened the file holds it open (its open
// waited on the lease): the moved file stays under its private name, the one
// case that leaves one, and the program reads the file it opened. The next
// start leaves it there while it is held, and removes it once it is not.
TEST_F(StoreInUseTest, ASupersededFileHeldOpenStaysUntilTheNextStartAfterItIsClosed) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string path = On("CrusCust.DAT").string();
  std::unique_ptr<Holder> reader;
  bool broken = false;
  bool saved = false;
  g_after_lease = [&](int descriptor) {
    reader = std::make_unique<Holder>(path, descriptor);
    broken = reader->started() && LeaseBreakBegun(descriptor);
  };
  g_after_move = [&] { saved = EndedWell(Spawn([&] { return SaveInPlace(path, "saved"); })); };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_TRUE(reader != nullptr);
  EXPECT_TRUE(broken) << "the reader's open never broke the lease";
  EXPECT_TRUE(saved) << "the save did not happen";
  EXPECT_EQ(reader->first_bytes(), "customers");
  const std::vector<std::string> left = Listing(folder_.path());
  ASSERT_EQ(left.size(), 2U);
  EXPECT_EQ(left[1], "CrusCust.DAT");
  EXPECT_TRUE(left[0].starts_with(".CrusCust.DAT.") && left[0].ends_with(".removing")) << left[0];
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "saved");
  EXPECT_EQ(ReadText(On(left[0])), "customers");

  PosixFileSystem held_start;
  EXPECT_EQ(held_start.FinishDeletions(At(""), test::kStoreFileNames), Status::kPermissionDenied);
  EXPECT_EQ(Listing(folder_.path()), left);
  reader->End();
  PosixFileSystem next_start;
  EXPECT_EQ(next_start.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "saved");
}

// A file a run left under its private name (the run ended between the move
// and the removal) is finished by the next start: removed when nothing holds
// it open, whether or not a new file has its name; held open, it gets its
// name back while no entry has the name in any letter case, and otherwise
// stays for a later start, which the start reports. Another program's file at
// the name stays.
TEST_F(StoreInUseTest, TheNextStartFinishesWhatARunLeftUnderAPrivateName) {
  struct Case {
    std::string_view label;
    bool held;
    std::string_view taken_by;  // the name a new file has, "" for none
    std::vector<std::string> left;
    Status status;
  };
  for (const Case& c : {
           Case{"free", false, "", {}, Status::kOk},
           Case{"taken", false, "CrusCust.DAT", {"CrusCust.DAT"}, Status::kOk},
           Case{"held, free", true, "", {"CrusCust.DAT"}, Status::kOk},
           Case{"held, taken",
                true,
                "CrusCust.DAT",
                {"", "CrusCust.DAT"},
                Status::kPermissionDenied},
           Case{"held, taken in another case",
                true,
                "CRUSCUST.DAT",
                {"", "CRUSCUST.DAT"},
                Status::kPermissionDenied},
       }) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_.path());
    fs::create_directory(folder_.path());
    WriteText(On("CrusCust.DAT"), "customers");
    WriteText(On("CrusItem.DAT"), "items");
    const std::string aside = MoveAside(On("CrusCust.DAT"));
    ASSERT_FALSE(aside.empty());
    if (!c.taken_by.empty()) WriteText(On(c.taken_by), "new");
    std::unique_ptr<Holder> holder;
    if (c.held) {
      holder = std::make_unique<Holder>(On(aside).string());
      ASSERT_EQ(holder->first_bytes(), "customers");
    }
    PosixFileSystem next_start;
    EXPECT_EQ(next_start.FinishDeletions(At(""), test::kStoreFileNames), c.status);
    std::vector<std::string> left = c.left;
    if (!left.empty() && left[0].empty()) left[0] = aside;
    left.emplace_back("CrusItem.DAT");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Listing(folder_.path()), left);
    if (!c.taken_by.empty()) {
      EXPECT_EQ(ReadText(On(c.taken_by)), "new");
    }
    if (c.held && c.taken_by.empty()) {
      EXPECT_EQ(ReadText(On("CrusCust.DAT")), "customers");
      // Named back, it is a file as any other: the store finds it there.
      EXPECT_EQ(next_start.Exist(At("CrusCust.DAT")), -1);
    }
    if (c.held && !c.taken_by.empty()) {
      EXPECT_EQ(ReadText(On(aside)), "customers");
    }
  }
}

// A link a run left under its private name goes alone: what it points at
// stays. Nothing but the private names of the store's own files is taken: a
// private name of a shop's file, a name without a number, a folder moved
// aside are never touched, though their numbers are their own inodes.
TEST_F(StoreInUseTest, TheNextStartRemovesALinkLeftAsideAndNothingElse) {
  WriteText(On("outside"), "outside");
  fs::create_symlink(On("outside"), On("CrusHist.DAT"));
  ASSERT_FALSE(MoveAside(On("CrusHist.DAT")).empty());
  WriteText(On("notes.txt"), "a shop's file");
  const std::string notes_aside = MoveAside(On("notes.txt"));
  ASSERT_FALSE(notes_aside.empty());
  WriteText(On(".CrusCust.DAT..removing"), "a shop's file");
  fs::create_directory(On("CrusOrdr.DAT"));
  const std::string folder_aside = MoveAside(On("CrusOrdr.DAT"));
  ASSERT_FALSE(folder_aside.empty());
  std::vector<std::string> left{".CrusCust.DAT..removing", notes_aside, folder_aside, "outside"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(fs_.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), left);
  EXPECT_EQ(ReadText(On("outside")), "outside");
  EXPECT_EQ(ReadText(On(notes_aside)), "a shop's file");
}

// A store file under its own private name that a deletion would refuse
// (read-only, hidden, system, held open) is never deleted by a start: it gets
// its name back, as the deletion that refuses it gives it back, and the store
// sees it there again.
TEST_F(StoreInUseTest, TheNextStartDeletesNothingADeletionWouldRefuse) {
  if (const std::string why = test::CannotHideIn(folder_.path()); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  struct Case {
    std::string_view label;
    std::function<testing::AssertionResult(const fs::path&)> make;
  };
  for (const Case& c : {
           Case{"read-only", [](const fs::path& p) { return test::SetReadOnly(p, true); }},
           Case{"hidden", [](const fs::path& p) { return test::SetHidden(p, true); }},
           Case{"system", [](const fs::path& p) { return test::SetSystem(p, true); }},
       }) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_.path());
    fs::create_directory(folder_.path());
    WriteText(On("Crustora.CFG"), "configuration");
    const std::string aside = MoveAside(On("Crustora.CFG"));
    ASSERT_FALSE(aside.empty());
    ASSERT_TRUE(c.make(On(aside)));
    PosixFileSystem next_start;
    EXPECT_EQ(next_start.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
    EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"Crustora.CFG"});
    EXPECT_EQ(ReadText(On("Crustora.CFG")), "configuration");
    (void)test::SetReadOnly(On("Crustora.CFG"), false);
  }
}

// A program that opens a file under its private name while the start that
// finishes its deletion holds the lease is seen: the lease is asked again
// before the name goes, and the file gets its name back instead of vanishing
// under the program, whose write is kept.
TEST_F(StoreInUseTest, AFinishedDeletionHoldsItsLeaseThroughTheRemoval) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string aside = MoveAside(On("CrusCust.DAT"));
  ASSERT_FALSE(aside.empty());
  const std::string path = On(aside).string();
  pid_t writer = -1;
  bool broken = false;
  g_after_lease = [&](int descriptor) {
    writer = fork();
    if (writer == 0) {
      (void)close(descriptor);
      const int opened = open(path.c_str(), O_WRONLY);
      _exit(opened >= 0 && pwrite(opened, "CUSTOMERS", 9, 0) == 9 ? 0 : 1);
    }
    broken = writer > 0 && LeaseBreakBegun(descriptor);
  };
  EXPECT_EQ(fs_.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
  ASSERT_GT(writer, 0);
  EXPECT_TRUE(broken) << "the writer's open never broke the lease";
  EXPECT_TRUE(EndedWell(writer)) << "the writer did not write";
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "CUSTOMERS");
}

// A deletion that moved another program's new save aside, unchecked, and
// found the name taken again by a second save, leaves the first save under a
// private name whose number is not its inode: no later start deletes it. A
// start gives it its name back once the name is free.
TEST_F(StoreInUseTest, ANewSaveMovedAsideIsNeverDeletedByALaterStart) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string path = On("CrusCust.DAT").string();
  bool first = false;
  bool second = false;
  g_after_lease = [&](int /*descriptor*/) {
    first = EndedWell(Spawn([&] { return SaveInPlace(path, "first save"); }));
  };
  g_after_move = [&] {
    second = EndedWell(Spawn([&] { return SaveInPlace(path, "second save"); }));
  };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_TRUE(first && second) << "the saves did not happen";
  const std::vector<std::string> left = Listing(folder_.path());
  ASSERT_EQ(left.size(), 2U);
  EXPECT_EQ(ReadText(On(left[0])), "first save");
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "second save");

  PosixFileSystem next_start;
  EXPECT_EQ(next_start.FinishDeletions(At(""), test::kStoreFileNames), Status::kPermissionDenied);
  EXPECT_EQ(Listing(folder_.path()), left);
  fs::remove(On("CrusCust.DAT"));
  PosixFileSystem later_start;
  EXPECT_EQ(later_start.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "first save");
}

// An entry at a file's private name, whoever made it, never keeps the file
// from its deletion: the number is written with leading zeros until the name
// is free. The entry stays as it was.
TEST_F(StoreInUseTest, APrivateNameAnyProgramMadeNeverBlocksTheDeletion) {
  WriteText(On("CrusCust.DAT"), "customers");
  struct stat entry {};
  ASSERT_EQ(lstat(On("CrusCust.DAT").c_str(), &entry), 0);
  const std::string number = std::to_string(entry.st_ino);
  // Sorted, as Listing gives them.
  const std::vector<std::string> made{".CrusCust.DAT.0" + number + ".removing",
                                      ".CrusCust.DAT." + number + ".removing"};
  for (const std::string& name : made) WriteText(On(name), "a shop's file");
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), made);
  for (const std::string& name : made) EXPECT_EQ(ReadText(On(name)), "a shop's file");
}

// A private name whose number is not its own inode (a backup of DATA/
// restored, its inodes new) never followed a Yes: a start never deletes it,
// and gives it its name back while no entry has the name in any letter case,
// so that it hides no store file for good. With the name taken it stays, and
// the start says so.
TEST_F(StoreInUseTest, ARestoredPrivateNameGetsItsNameBackAndIsNeverDeleted) {
  struct Case {
    std::string_view label;
    std::string_view taken_by;
    std::vector<std::string> left;
    Status status;
  };
  const std::string restored = ".CrusHist.DAT.1.removing";
  for (const Case& c : {
           Case{"free", "", {"CrusHist.DAT"}, Status::kOk},
           Case{"taken", "CrusHist.DAT", {restored, "CrusHist.DAT"}, Status::kPermissionDenied},
           Case{"taken in another case",
                "crushist.dat",
                {restored, "crushist.dat"},
                Status::kPermissionDenied},
       }) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_.path());
    fs::create_directory(folder_.path());
    WriteText(On(restored), "history");
    if (!c.taken_by.empty()) WriteText(On(c.taken_by), "new");
    PosixFileSystem start;
    EXPECT_EQ(start.FinishDeletions(At(""), test::kStoreFileNames), c.status);
    EXPECT_EQ(Listing(folder_.path()), c.left);
    EXPECT_EQ(ReadText(On(c.left.front() == restored ? restored : "CrusHist.DAT")), "history");
  }
}

// A call that fails while the next start finishes a deletion leaves the
// file where it was, and says so: never lost, never "not found". A start
// without the failure then finishes it.
TEST_F(StoreInUseTest, AFailedCallWhileFinishingLeavesTheFileForALaterStart) {
  StopActing();
  struct Case {
    std::string_view call;
    std::size_t occurrence;
    test::SystemError error;
    bool held;
  };
  for (const Case& c : {
           Case{"opendir", 1, EIO, false},
           Case{"readdir", 1, EIO, false},
           Case{"lstat", 1, EIO, false},
           Case{"sigaction", 1, EINVAL, false},
           Case{"open", 1, EMFILE, false},
           Case{"fstat", 1, EIO, false},
           Case{"fstatfs", 1, ENOSYS, false},
           Case{"lstat", 2, EIO, false},
           Case{"unlink", 1, EIO, false},
           Case{"renameat2", 1, EIO, true},
           Case{"open", 1, ENFILE, false},
       }) {
    const test::SysFault fault{c.call, c.occurrence, c.error};
    SCOPED_TRACE(test::Describe(fault));
    fs::remove_all(folder_.path());
    fs::create_directory(folder_.path());
    WriteText(On("CrusCust.DAT"), "customers");
    const std::string aside = MoveAside(On("CrusCust.DAT"));
    std::unique_ptr<Holder> holder;
    if (c.held) {
      holder = std::make_unique<Holder>(On(aside).string());
      ASSERT_EQ(holder->first_bytes(), "customers");
    }
    {
      PosixFileSystem start;
      test::SystemCallFaults faults;
      faults.Arm(fault);
      const Status finished = start.FinishDeletions(At(""), test::kStoreFileNames);
      EXPECT_TRUE(faults.fired());
      EXPECT_FALSE(Ok(finished));
      EXPECT_NE(finished, Status::kFileNotFound);
      EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{aside});
      EXPECT_EQ(ReadText(On(aside)), "customers");
    }
    PosixFileSystem later;
    EXPECT_EQ(later.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
    EXPECT_EQ(Listing(folder_.path()),
              c.held ? std::vector<std::string>{"CrusCust.DAT"} : std::vector<std::string>{});
  }
}

// Every failure of the calls that decide whether the name still names the
// file, or that give it back, leaves the file at its name (or, when the name
// cannot be given back, under its private name, reported as a failure):
// never deleted, never reported deleted.
TEST_F(StoreInUseTest, AFailedCallAfterTheLeaseLeavesTheFile) {
  StopActing();
  struct Case {
    std::string_view call;
    std::size_t occurrence;
    test::SystemError error;
    Status status;
  };
  for (const Case& c : {
           Case{"renameat2", 1, EIO, Status::kOther},
           Case{"renameat2", 1, EINVAL, Status::kOther},
           Case{"lstat", 1, EIO, Status::kOther},
           Case{"fcntl", 2, EIO, Status::kOther},  // F_GETLEASE
           Case{"unlink", 1, EROFS, Status::kReadOnlyMedium},
           Case{"renameat2", 1, ENOSPC, Status::kDiskFull},  // no room in the folder's block
           Case{"renameat2", 1, EDQUOT, Status::kDiskFull},
           Case{"fstatfs", 1, ENOSYS, Status::kOther},
           Case{"sigaction", 1, EINVAL, Status::kOther},
           Case{"open", 1, EMFILE, Status::kOutOfHandles},
           Case{"open", 1, ENOMEM, Status::kOutOfMemory},
       }) {
    const test::SysFault fault{c.call, c.occurrence, c.error};
    SCOPED_TRACE(test::Describe(fault));
    WriteText(On("CrusCust.DAT"), "customers");
    PosixFileSystem run;
    test::SystemCallFaults faults;
    faults.Arm(fault);
    const Status deleted = run.DeleteFile(At("CrusCust.DAT"));
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(deleted, c.status);
    EXPECT_EQ(ReadText(On("CrusCust.DAT")), "customers");
    EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  }
}

// A name missing as spelled is looked for in another letter case in one
// listing of its folder a run, however many names are asked for.
TEST_F(StoreInUseTest, AFolderIsScannedOnceARun) {
  StopActing();
  for (int i = 0; i < 1000; ++i) WriteText(On("export" + std::to_string(i) + ".csv"), "");
  WriteText(On("crusitem.dat"), "items");
  test::SystemCallFaults faults;
  EXPECT_EQ(fs_.Exist(At("CrusOrdr.DAT")), 0);
  EXPECT_EQ(fs_.Exist(At("CrusCash.DAT")), 0);
  EXPECT_EQ(fs_.Exist(At("CrusItem.DAT")), -1);
  EXPECT_EQ(fs_.DeleteFile(At("CrusItem.DAT")), Status::kOk);
  EXPECT_EQ(fs_.Exist(At("CrusItem.DAT")), 0);  // what the run deleted is gone from its listing
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.OpenFile(At("CrusHist.DAT"), OpenMode::kOpenAlways, file), Status::kOk);
  file.reset();
  EXPECT_EQ(fs_.Exist(At("CRUSHIST.DAT")), -1);  // and what it made is in it
  EXPECT_EQ(faults.calls("opendir"), 1U);
}

// The mode ModeWithin gives what is requested in a folder, worked out by
// hand.
struct ModeCase {
  mode_t folder;
  mode_t requested;
  mode_t mode;
};

void ExpectModes(std::initializer_list<ModeCase> cases) {
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ModeWithin(c.folder, c.requested), c.mode);
  }
}

// What a run creates gives the group and others no more access than its
// folder gives them, class by class.
TEST(CreationModeTest, NoMoreThanTheFolderGives) {
  ExpectModes({
      ModeCase{S_IFDIR | 0770, 0666, 0660},
      ModeCase{S_IFDIR | 0755, 0666, 0644},
      ModeCase{S_IFDIR | 0700, 0666, 0600},
      ModeCase{S_IFDIR | 0711, 0666, 0600},
      ModeCase{S_IFDIR | 0777, 0666, 0666},
      ModeCase{S_IFDIR | 0750, 0777, 0750},
      ModeCase{S_IFDIR | 02770, 0777, 0770},  // never a set-id or sticky bit
      ModeCase{S_IFDIR | 01777, 0666, 0666},
      ModeCase{S_IFDIR | 0570, 0666, 0660},
      ModeCase{S_IFDIR | 0705, 0777, 0705},
  });
}

// The owner keeps reading and writing what a run creates, and searching a
// folder it creates, whatever its folder gives: a file or folder without its
// owner's write bit would be read-only to the suite, and a configuration made
// so would be refused on every later start.
TEST(CreationModeTest, TheOwnerKeepsWhatARunCreatesWritable) {
  ExpectModes({
      ModeCase{S_IFDIR | 0555, 0666, 0644},
      ModeCase{S_IFDIR | 0555, 0777, 0755},
      ModeCase{S_IFDIR | 0500, 0666, 0600},
      ModeCase{S_IFDIR | 0500, 0777, 0700},
      ModeCase{S_IFDIR | 0000, 0666, 0600},
      ModeCase{S_IFDIR | 0000, 0777, 0700},
      ModeCase{S_IFDIR | 0100, 0777, 0700},
      ModeCase{S_IFDIR | 0575, 0666, 0664},
      ModeCase{S_IFDIR | 0357, 0777, 0757},
  });
}

}  // namespace
}  // namespace crustora::platform::posix
