// What the Win32 file system does beyond what every layer does (that is in
// file_system_contract_test.cpp), on real files in a temporary folder: names
// with wildcards, calls that fail without an error code, paths the system
// cannot convert, and a file shared with another program.

#include "platform/win32/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/status.h"
#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"
#include "support/transfers_in_part.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using test::win32::CorePath;
using test::win32::HeldFile;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::string Path(const std::wstring& name) const { return CorePath(folder_.path() / name); }
  std::string Path(const std::wstring& name, const wchar_t* suffix) const {
    return CorePath(folder_.path() / name) + CorePath(suffix);
  }
  std::unique_ptr<File> Open(const std::wstring& name) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_->OpenFile(Path(name), OpenMode::kOpenAlways, file), Status::kOk);
    return file;
  }

  test::TemporaryFolder folder_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
};

// Windows may move fewer bytes than asked, as a file share does: these rows
// move at most a few at a time.

BOOL WINAPI ReadFileInPart(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                           LPOVERLAPPED overlapped) {
  return Sys().ReadFile.real(file, buffer, std::min<DWORD>(size, test::kMovedInPart), read,
                             overlapped);
}

BOOL WINAPI WriteFileInPart(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                            LPOVERLAPPED overlapped) {
  return Sys().WriteFile.real(file, data, std::min<DWORD>(size, test::kMovedInPart), written,
                              overlapped);
}

// The device name after either separator Windows takes.
TEST_F(Win32FileSystemTest, ExistTakesNulAfterASlashToo) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"Sub"));
  WriteBytes(folder_.path() / L"File.DAT", Bytes("x"));
  EXPECT_EQ(fs_->Exist(Path(L"Sub", L"/NUL")), -1);
  EXPECT_EQ(fs_->Exist(Path(L"Sub", L"/nul")), -1);
  EXPECT_EQ(fs_->Exist(Path(L"Missing", L"/NUL")), 0);
  EXPECT_EQ(fs_->Exist(Path(L"File.DAT", L"/NUL")), 0);
}

// A read or a write that Windows completes in part is asked again for the
// rest: a read comes back short only where the file ends, and a record is
// never read with zeros in place of bytes the file holds.
TEST_F(Win32FileSystemTest, ATransferDeliveredInPartIsAskedAgainForTheRest) {
  std::unique_ptr<File> file = Open(L"Crustora.CFG");
  ASSERT_NE(file, nullptr);
  const test::RowsRestored restore(Sys());
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "ReadFile", ReadFileInPart));
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "WriteFile", WriteFileInPart));

  test::ExpectWholeTransfers(*file, folder_.path() / L"Crustora.CFG");
}

// A failed call reports its failure by its return value; the code it leaves
// only says which. One that left no code must not pass for success: a search
// would report an entry with no attributes, a read the end of the file.
TEST_F(Win32FileSystemTest, ACallThatFailsWithoutAnErrorCodeIsStillAFailure) {
  WriteBytes(folder_.path() / L"Crustora.CFG", Bytes("record"));
  WriteBytes(folder_.path() / L"CrusCust.DAT", Bytes("customer"));
  const std::string config = Path(L"Crustora.CFG");
  const std::string customer = Path(L"CrusCust.DAT");
  const std::string folder = Path(L"DATA", L"\\");
  std::unique_ptr<File> open = Open(L"Crustora.CFG");
  ASSERT_NE(open, nullptr);
  test::SystemCallFaults calls;
  EntryAttributes found;
  std::unique_ptr<File> file;
  std::unique_ptr<StoreLock> lock;
  std::array<std::uint8_t, 6> buffer{};
  std::size_t moved = 0;
  std::uint64_t size = 0;
  struct Case {
    std::string_view call;
    std::function<Status()> run;
  };
  for (const Case& c : std::vector<Case>{
           {"GetFileAttributesW", [&] { return fs_->FindEntry(config, found); }},
           {"CreateFileW", [&] { return fs_->OpenFile(config, OpenMode::kOpenExisting, file); }},
           {"GetFileInformationByHandleEx", [&] { return fs_->DeleteFile(customer); }},
           {"SetFileInformationByHandle", [&] { return fs_->DeleteFile(customer); }},
           {"GetFileInformationByHandleEx",
            [&] { return fs_->LockStore(CorePath(folder_.path()) + "\\", lock); }},
           {"CreateDirectoryW", [&] { return fs_->CreateFolder(folder); }},
           {"ReadFile", [&] { return open->ReadAt(0, buffer, moved); }},
           {"WriteFile", [&] { return open->WriteAt(0, Bytes("RECORD"), moved); }},
           {"GetFileSizeEx", [&] { return open->Size(size); }},
       }) {
    calls.Reset();
    calls.Arm({c.call, 1, ERROR_SUCCESS});
    EXPECT_EQ(c.run(), Status::kOther) << c.call;
    EXPECT_TRUE(calls.fired()) << c.call;
  }
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(open->Close(), Status::kOk);
  EXPECT_EQ(ReadBytes(folder_.path() / L"Crustora.CFG"), Bytes("record"));
  EXPECT_EQ(ReadBytes(folder_.path() / L"CrusCust.DAT"), Bytes("customer"));
  EXPECT_FALSE(fs::exists(folder_.path() / L"DATA"));
}

// A failed deletion says whether the file refused it (a sharing conflict,
// access denied: kPermissionDenied) or something else did: a full disk, a
// write-protected medium, no handle left. Only the first lets a new store
// go on after a Yes. The file stays either way.
TEST_F(Win32FileSystemTest, AFailedDeletionSaysWhetherTheFileRefusedIt) {
  WriteBytes(folder_.path() / L"CrusExtr.DAT", Bytes("extras"));
  const std::string extras = Path(L"CrusExtr.DAT");
  struct Case {
    DWORD error;
    Status status;
  };
  for (const Case& c : {
           Case{ERROR_SHARING_VIOLATION, Status::kPermissionDenied},
           Case{ERROR_ACCESS_DENIED, Status::kPermissionDenied},
           Case{ERROR_WRITE_PROTECT, Status::kReadOnlyMedium},
           Case{ERROR_DISK_FULL, Status::kDiskFull},
           Case{ERROR_TOO_MANY_OPEN_FILES, Status::kOutOfHandles},
           Case{ERROR_CRC, Status::kOther},
       }) {
    test::SystemCallFaults calls;
    calls.Arm({"SetFileInformationByHandle", 1, c.error});
    EXPECT_EQ(fs_->DeleteFile(extras), c.status) << c.error;
    EXPECT_TRUE(calls.fired()) << c.error;
  }
  EXPECT_EQ(ReadBytes(folder_.path() / L"CrusExtr.DAT"), Bytes("extras"));
}

// A wildcard would let Windows open, search for or delete another entry than
// the one named: a name holding one is refused before any call.
TEST_F(Win32FileSystemTest, ANameWithAWildcardIsRefusedAndNeverExpanded) {
  WriteBytes(folder_.path() / L"CrusCust.DAT", Bytes("customer"));
  for (const wchar_t* name : {L"CrusCu*.DAT", L"CrusCus?.DAT", L"*"}) {
    const std::string path = Path(name);
    for (const OpenMode mode : {OpenMode::kOpenAlways, OpenMode::kOpenExisting}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(fs_->OpenFile(path, mode, file), Status::kBadFileName) << path;
      EXPECT_EQ(file, nullptr) << path;
    }
    EntryAttributes found;
    EXPECT_EQ(fs_->FindEntry(path, found), Status::kBadFileName) << path;
    EXPECT_EQ(fs_->DeleteFile(path), Status::kBadFileName) << path;
  }
  EXPECT_EQ(test::Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  EXPECT_EQ(ReadBytes(folder_.path() / L"CrusCust.DAT"), Bytes("customer"));
}

TEST_F(Win32FileSystemTest, AnotherProgramSharingTheFileSeesEachWriteAtOnce) {
  WriteBytes(folder_.path() / L"CrusCash.DAT", std::vector<std::uint8_t>(64, 0));
  std::unique_ptr<File> file = Open(L"CrusCash.DAT");
  ASSERT_NE(file, nullptr);
  // Opened as the suite's other programs open it, while the layer holds it.
  HeldFile other(folder_.path() / L"CrusCash.DAT", GENERIC_READ | GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other.handle(), INVALID_HANDLE_VALUE);

  std::size_t written = 0;
  ASSERT_EQ(file->WriteAt(8, Bytes("till"), written), Status::kOk);
  std::array<char, 4> seen{};
  DWORD got = 0;
  OVERLAPPED at{};
  at.Offset = 8;
  ASSERT_NE(ReadFile(other.handle(), seen.data(), 4, &got, &at), FALSE);
  EXPECT_EQ(std::string(seen.data(), got), "till");

  at.Offset = 32;
  ASSERT_NE(WriteFile(other.handle(), "cash", 4, &got, &at), FALSE);
  std::array<std::uint8_t, 4> back{};
  std::size_t read = 0;
  EXPECT_EQ(file->ReadAt(32, back, read), Status::kOk);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end()), Bytes("cash"));
}

// Attributes the seam does not carry are no others: an archived file, or one
// set to FILE_ATTRIBUTE_NORMAL, is a plain file.
TEST_F(Win32FileSystemTest, FindEntryReportsNoAttributeForArchiveOrNormal) {
  struct Case {
    const wchar_t* name;
    DWORD attributes;  // 0: a folder
    EntryAttributes expected;
  };
  const std::vector<Case> cases{
      {L"Normal.DAT", FILE_ATTRIBUTE_NORMAL, {}},
      {L"Archive.DAT", FILE_ATTRIBUTE_ARCHIVE, {}},
      {L"ArchiveReadOnly.DAT",
       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
       {.read_only = true}},
      {L"ArchiveFolder.DAT", 0, {.folder = true}},
  };
  for (const Case& c : cases) {
    const fs::path path = folder_.path() / c.name;
    if (c.attributes == 0) {
      ASSERT_TRUE(fs::create_directory(path));
      ASSERT_NE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE), FALSE);
    } else {
      WriteBytes(path, Bytes("x"));
      ASSERT_NE(SetFileAttributesW(path.c_str(), c.attributes), FALSE);
    }
    EntryAttributes found;
    ASSERT_EQ(fs_->FindEntry(CorePath(path), found), Status::kOk) << CorePath(path);
    EXPECT_EQ(found.folder, c.expected.folder) << CorePath(path);
    EXPECT_EQ(found.hidden, c.expected.hidden) << CorePath(path);
    EXPECT_EQ(found.system, c.expected.system) << CorePath(path);
    EXPECT_EQ(found.read_only, c.expected.read_only) << CorePath(path);
  }
}

// A path the system fails to convert would reach Windows empty, and come back
// as "not found": a configuration that is there would be taken for none.
TEST_F(Win32FileSystemTest, APathTheSystemCannotConvertFailsAndIsNeverReportedMissing) {
  WriteBytes(folder_.path() / L"Crustora.CFG", Bytes("record"));
  const std::string config = Path(L"Crustora.CFG");
  const std::string folder = Path(L"DATA", L"\\");
  test::SystemCallFaults calls;
  const auto with_failed_conversion = [&](const auto& call) {
    calls.Reset();
    calls.Arm({"MultiByteToWideChar", 1, ERROR_NO_UNICODE_TRANSLATION});
    const Status status = call();
    EXPECT_TRUE(calls.fired());
    // Nothing went on to the file system with what was left of the path.
    for (const test::SysEvent& event : calls.log()) {
      EXPECT_EQ(event.call, "MultiByteToWideChar");
    }
    return status;
  };
  EntryAttributes found;
  std::unique_ptr<File> file;
  EXPECT_EQ(with_failed_conversion([&] { return fs_->FindEntry(config, found); }), Status::kOther);
  EXPECT_EQ(
      with_failed_conversion([&] { return fs_->OpenFile(config, OpenMode::kOpenExisting, file); }),
      Status::kOther);
  EXPECT_EQ(with_failed_conversion([&] { return fs_->DeleteFile(config); }), Status::kOther);
  EXPECT_EQ(with_failed_conversion([&] { return fs_->CreateFolder(folder); }), Status::kOther);
  EXPECT_EQ(ReadBytes(folder_.path() / L"Crustora.CFG"), Bytes("record"));
  EXPECT_FALSE(fs::exists(folder_.path() / L"DATA"));
}

// ---------------------------------------------------------------- decided on the file held open

// Another program saves its file over the name between two calls of a
// deletion, once, right after the first open or search of it (CreateFileW,
// FindClose) returns. Each way leaves the saved bytes at the name when the
// save goes through, or under the save's own name when the system refuses it.
enum class Save {
  kRenamedOver,    // a new file written aside, then renamed over the name
  kOldMovedAside,  // the old file moved aside, then a new one written at the name
};

struct SaveBetweenCalls {
  Save how = Save::kRenamedOver;
  fs::path name;       // the file being deleted
  fs::path own_name;   // the save's own file: the new one, or the old one moved
  bool tried = false;  // the save came
  bool saved = false;  // and went through
};
SaveBetweenCalls* save_between_calls = nullptr;

void SaveNow() {
  SaveBetweenCalls& save = *save_between_calls;
  if (save.tried) return;
  save.tried = true;
  // The system's own functions: the layer's table is not the other program's.
  if (save.how == Save::kRenamedOver) {
    WriteBytes(save.own_name, Bytes("saved"));
    save.saved =
        ::MoveFileExW(save.own_name.c_str(), save.name.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  } else if (::MoveFileExW(save.name.c_str(), save.own_name.c_str(), 0) != FALSE) {
    WriteBytes(save.name, Bytes("saved"));
    save.saved = true;
  }
}

HANDLE WINAPI CreateFileWThenSave(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE template_file) {
  HANDLE file =
      Sys().CreateFileW.real(name, access, share, security, disposition, flags, template_file);
  SaveNow();
  return file;
}

BOOL WINAPI FindCloseThenSave(HANDLE search) {
  const BOOL closed = Sys().FindClose.real(search);
  SaveNow();
  return closed;
}

// The file checked is the one deleted: while the deletion holds it open,
// another program's save over the name is refused, and what that program
// saved is never the file that goes.
TEST_F(Win32FileSystemTest, AFileSavedOverTheNameDuringADeletionIsNeverDeleted) {
  for (const Save how : {Save::kRenamedOver, Save::kOldMovedAside}) {
    SCOPED_TRACE(how == Save::kRenamedOver ? "renamed over" : "old moved aside");
    const fs::path name = folder_.path() / L"CrusCust.DAT";
    const fs::path own_name = folder_.path() / L"CrusCust.TMP";
    WriteBytes(name, Bytes("sample"));
    SaveBetweenCalls save{how, name, own_name};
    save_between_calls = &save;
    Status deleted = Status::kOther;
    {
      const test::RowsRestored restore(Sys());
      ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", CreateFileWThenSave));
      ASSERT_TRUE(ReplaceSystemCall(Sys(), "FindClose", FindCloseThenSave));
      deleted = fs_->DeleteFile(CorePath(name));
    }
    save_between_calls = nullptr;
    ASSERT_TRUE(save.tried);
    if (save.saved) {
      // The save went through: what it put at the name stays.
      ASSERT_TRUE(fs::exists(name)) << "the file saved at the name was deleted";
      EXPECT_EQ(ReadBytes(name), Bytes("saved"));
    } else {
      // Refused while the file checked was held for its deletion: that file
      // went, and what the program wrote aside stays.
      EXPECT_EQ(deleted, Status::kOk);
      EXPECT_FALSE(fs::exists(name));
      if (how == Save::kRenamedOver) {
        EXPECT_EQ(ReadBytes(own_name), Bytes("saved"));
      }
    }
    fs::remove(name);
    fs::remove(own_name);
  }
}

// ---------------------------------------------------------------- the lock holds the file at its
// name

// Two runs on a file server that keeps no share modes across its
// workstations: between this run's open of the lock's file and its lock,
// another run that ends removes that file, and a third makes a new one at
// the name (and, when `third_run_locks`, locks it). The opens share deletion,
// as such a server lets them; the file is moved aside and removed, as the
// server removes it. Wine leaves a removed file's count of names and its
// pending deletion as they were until its last handle closes; the system
// reports them for the file removed as a server that removed it does (no
// name left; with `pending`, a deletion pending, as Windows keeps one).
struct LockFileLost {
  fs::path name;
  bool third_run_locks = false;
  bool pending = false;
  bool removed = false;
  std::uint64_t lost = 0;               // the file removed, by its index
  HANDLE third = INVALID_HANDLE_VALUE;  // the third run's file
};
LockFileLost* lock_file_lost = nullptr;

// A file by its index on the volume (a handle's value is used again once it
// is closed: the file removed is told by what it is).
std::uint64_t FileIndex(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_NE(::GetFileInformationByHandle(file, &info), FALSE);
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow;
}

HANDLE WINAPI CreateFileWSharingDeletion(LPCWSTR name, DWORD access, DWORD share,
                                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                         DWORD flags, HANDLE template_file) {
  return Sys().CreateFileW.real(name, access, share | FILE_SHARE_DELETE, security, disposition,
                                flags, template_file);
}

BOOL WINAPI LockFileExAfterTheFileIsLost(HANDLE file, DWORD flags, DWORD reserved, DWORD low,
                                         DWORD high, LPOVERLAPPED overlapped) {
  LockFileLost& lost = *lock_file_lost;
  if (!lost.removed) {
    lost.removed = true;
    lost.lost = FileIndex(file);
    const fs::path aside = lost.name.parent_path() / L"removed.lock";
    EXPECT_NE(::MoveFileExW(lost.name.c_str(), aside.c_str(), 0), FALSE);
    EXPECT_NE(::DeleteFileW(aside.c_str()), FALSE);
    lost.third = ::CreateFileW(lost.name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(lost.third, INVALID_HANDLE_VALUE);
    if (lost.third_run_locks) {
      OVERLAPPED first_byte{};
      EXPECT_NE(::LockFileEx(lost.third, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                             0, &first_byte),
                FALSE);
    }
  }
  return Sys().LockFileEx.real(file, flags, reserved, low, high, overlapped);
}

BOOL WINAPI GetFileInformationByHandleExOfTheLostFile(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                                      LPVOID info, DWORD size) {
  const BOOL got = Sys().GetFileInformationByHandleEx.real(file, kind, info, size);
  if (got != FALSE && kind == FileStandardInfo && FileIndex(file) == lock_file_lost->lost) {
    auto* standard = static_cast<FILE_STANDARD_INFO*>(info);
    if (lock_file_lost->pending) {
      standard->DeletePending = TRUE;
    } else {
      standard->NumberOfLinks = 0;
    }
  }
  return got;
}

// A lock taken on a file that lost its name holds nothing: the run opens the
// name anew, and either holds the file at the name or finds it held.
TEST_F(Win32FileSystemTest, ALockOnAFileThatLostItsNameIsNeverTheStoresHold) {
  struct Case {
    bool third_run_locks;
    bool pending;
    Status status;
  };
  for (const Case& c : {Case{true, false, Status::kInUse}, Case{true, true, Status::kInUse},
                        Case{false, false, Status::kOk}, Case{false, true, Status::kOk}}) {
    SCOPED_TRACE(std::string(c.third_run_locks ? "a third run holds the new file" : "no one does") +
                 (c.pending ? ", its deletion pending" : ", no name left"));
    LockFileLost lost{folder_.path() / std::wstring(L"RemoveSampleData.lock"), c.third_run_locks,
                      c.pending};
    lock_file_lost = &lost;
    std::unique_ptr<StoreLock> lock;
    Status status = Status::kOther;
    {
      const test::RowsRestored restore(Sys());
      ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", CreateFileWSharingDeletion));
      ASSERT_TRUE(ReplaceSystemCall(Sys(), "LockFileEx", LockFileExAfterTheFileIsLost));
      ASSERT_TRUE(ReplaceSystemCall(Sys(), "GetFileInformationByHandleEx",
                                    GetFileInformationByHandleExOfTheLostFile));
      status = fs_->LockStore(CorePath(folder_.path()) + "\\", lock);
    }
    lock_file_lost = nullptr;
    ASSERT_TRUE(lost.removed);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lock != nullptr, Ok(c.status));
    if (!c.third_run_locks) {
      // The file at the name is the one this run holds: no other run can
      // lock it.
      OVERLAPPED first_byte{};
      EXPECT_EQ(::LockFileEx(lost.third, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                             0, &first_byte),
                FALSE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    }
    lock.reset();
    if (lost.third != INVALID_HANDLE_VALUE) ::CloseHandle(lost.third);
    fs::remove(lost.name);
  }
}

}  // namespace
}  // namespace crustora::platform::win32

namespace crustora::platform::win32 {
namespace {

// ---------------------------------------------------------------- folder flushes

struct FolderFlushCase {
  std::string_view call;  // the folder's open or its flush
  DWORD error;
  Status status;  // what the flush answers
};

std::ostream& operator<<(std::ostream& out, const FolderFlushCase& c) {
  return out << c.call << " " << test::ErrorName(c.error);
}

// Where the system says it cannot flush a folder, the names stay as it keeps
// them and the run goes on as after a flush, with a line in the trail; a
// folder that cannot be opened for the flush (access denied: a server that
// gives no such handle) is one. A flush that failed (a failing disk, a full
// one) stays a failure, and so does a flush refused on an open handle.
TEST_F(Win32FileSystemTest, AFolderFlushTheSystemCannotMakeIsPassedOverWithATrailLine) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"DATA"));
  for (const FolderFlushCase& c : {
           FolderFlushCase{"FlushFileBuffers", ERROR_INVALID_FUNCTION, Status::kOk},
           FolderFlushCase{"FlushFileBuffers", ERROR_NOT_SUPPORTED, Status::kOk},
           FolderFlushCase{"FlushFileBuffers", ERROR_INVALID_PARAMETER, Status::kOk},
           FolderFlushCase{"CreateFileW", ERROR_ACCESS_DENIED, Status::kOk},
           FolderFlushCase{"CreateFileW", ERROR_INVALID_FUNCTION, Status::kOk},
           FolderFlushCase{"CreateFileW", ERROR_NOT_SUPPORTED, Status::kOk},
           FolderFlushCase{"FlushFileBuffers", ERROR_IO_DEVICE, Status::kOther},
           FolderFlushCase{"FlushFileBuffers", ERROR_CRC, Status::kOther},
           FolderFlushCase{"FlushFileBuffers", ERROR_DISK_FULL, Status::kDiskFull},
           FolderFlushCase{"FlushFileBuffers", ERROR_ACCESS_DENIED, Status::kPermissionDenied},
           FolderFlushCase{"CreateFileW", ERROR_NOT_READY, Status::kOther},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c));
    test::SystemCallFaults harness;
    harness.Arm({c.call, 1, c.error});
    EXPECT_EQ(fs_->FlushFolder(Path(L"DATA", L"\\")), c.status);
    EXPECT_TRUE(harness.fired());
    bool injected = false;
    bool trail = false;
    for (const test::SysEvent& event : harness.log()) {
      injected = injected || event.injected;
      trail = trail || (injected && event.call == "OutputDebugStringW");
    }
    EXPECT_TRUE(trail) << "no line in the trail";
  }
}

// The access the folder's open asked for, by the row below.
DWORD folder_access = 0;
HANDLE WINAPI CreateFileNotingAccess(LPCWSTR name, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                     HANDLE template_file) {
  folder_access = access;
  return Sys().CreateFileW.real(name, access, share, security, disposition, flags, template_file);
}

// The folder is opened for its flush with the least access a flush needs,
// to add a file to it (a server flushes a folder only for such a handle,
// and Wine refuses one opened for reading alone), and the flush is made.
TEST_F(Win32FileSystemTest, AFolderIsOpenedForItsFlushToAddAFileAlone) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"DATA"));
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &CreateFileNotingAccess));
  const Status flushed = fs_->FlushFolder(Path(L"DATA", L"\\"));
  RestoreSystemCalls(Sys());
  EXPECT_EQ(flushed, Status::kOk);
  EXPECT_EQ(folder_access, static_cast<DWORD>(FILE_ADD_FILE));
}

}  // namespace
}  // namespace crustora::platform::win32
