#pragma once

// The thin seam between the utility and the operating system. Everything the
// core asks of the file system, the message boxes and the clock goes through
// these three interfaces, so tests can script the user's answers, set the
// clock and make any file-system call fail.
//
// Failures are statuses (status.h), never exceptions, and a shortage of
// memory that the system reports is one of them (kOutOfMemory). Memory that
// the program allocates for itself, in a layer or above the seam, throws
// std::bad_alloc; the program's entry handles that in one place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace crustora::platform {

// An open file. Every read and write goes to the operating system at once:
// nothing is cached, so another process sharing the file sees a write as soon
// as the call returns. A power cut keeps only what Flush put on the disk.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&&) = delete;
  File& operator=(File&&) = delete;
  // Destroying a file that was not closed closes it.
  virtual ~File() = default;

  // Reads up to buffer.size() bytes at offset; `read` receives how many were
  // read, fewer only where the file ends (not a failure). The layer asks the
  // system again for the rest of a read it delivered in part, and for one it
  // interrupted: callers read once.
  virtual Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer,
                        std::size_t& read) = 0;
  // Writes data at offset, growing the file as needed; `written` receives how
  // many bytes reached the file.
  virtual Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                         std::size_t& written) = 0;
  virtual Status Size(std::uint64_t& size) = 0;
  // Returns once every byte written so far is on the disk itself, not only
  // in the system's cache. The file's bytes only: its name, when it was
  // made since its folder's names were last put on the disk, is not
  // (FileSystem, below).
  virtual Status Flush() = 0;
  // Releases the handle. Calls after Close fail with kClosed.
  virtual Status Close() = 0;
};

enum class OpenMode {
  kOpenAlways,    // create an empty file when missing; never truncate
  kOpenExisting,  // fail with kFileNotFound when missing
  kCreateNew,     // create an empty file; kFileExists when any entry has the name
};

// What a folder search reports about the one entry it found. Each is a
// snapshot: DeleteFile looks again, when it deletes, whether a folder, a
// hidden, a system or a read-only file is refused.
struct EntryAttributes {
  bool folder = false;
  bool hidden = false;
  bool system = false;
  // The read-only rule as the layer applies it (on POSIX: the mode bits or
  // the attribute a file share keeps). The program decides nothing on it;
  // it shows what the layer read, to the contract suite and to the probe of
  // a real file share, without deleting anything.
  bool read_only = false;
};

// A run's hold on a store's folder, taken by FileSystem::LockStore. The
// system releases it when it is destroyed, and when the process ends
// however it ends: a run that was killed leaves no hold behind.
class StoreLock {
 public:
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  StoreLock(StoreLock&&) = delete;
  StoreLock& operator=(StoreLock&&) = delete;
  virtual ~StoreLock() = default;
};

// File names are matched as Windows matches them: without regard to letter
// case. Paths passed in are full paths built from the executable's folder.
// A path whose file name is empty or holds a wildcard (file_name.h) is
// refused by every operation (kBadFileName; Exist says 0); the folders above
// it may be named as the system allows.
//
// What a power cut keeps of the names: a folder's names as RenameNoReplace
// or FlushFolder last put them on the disk, and nothing else. A file or folder made
// (OpenFile, CreateFolder) or a file deleted (DeleteFile, FinishDeletions)
// since then may be undone by a power cut, the deleted file coming back with
// the bytes its last Flush put on the disk, and a folder made going with
// everything in it.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  FileSystem(FileSystem&&) = delete;
  FileSystem& operator=(FileSystem&&) = delete;
  virtual ~FileSystem() = default;

  // The full path of the running executable, whole, from the system.
  virtual std::string ExecutablePath() = 0;
  // -1 when the path exists, 0 when not (callers take any non-zero value
  // for true). Asked about a folder followed by the device name "NUL", it is
  // -1 exactly when the folder exists.
  virtual std::int32_t Exist(const std::string& path) = 0;
  // Creates one folder level; the path may end in a separator.
  virtual Status CreateFolder(const std::string& path) = 0;
  // Opens for reading and writing (no fallback to read-only access), shared
  // with other processes for reading and writing. On failure `file` is
  // empty, whatever it held before.
  virtual Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) = 0;
  // Looks up the one entry of that name in the path's folder (the entry
  // itself, never what a link points at). kFileNotFound when there is none,
  // kPathNotFound when the folder itself is missing or is a file. On failure
  // `found` holds no attribute.
  virtual Status FindEntry(const std::string& path, EntryAttributes& found) = 0;
  // Deletes one file. What the suite never deletes is refused and stays
  // (kPermissionDenied): a folder, a read-only file, a file with the hidden
  // or system attribute, a file another program holds open. kOk only when
  // the file is gone. Any other failure (a full disk or folder, an I/O
  // error, a read-only medium, no memory or handle left) is reported as
  // itself: it is no refusal of the file. Each layer decides on that very
  // file. The POSIX layer makes every check on one descriptor, and removes
  // the name only while it still names that file. The Win32 layer opens the
  // name for deletion (without delete sharing: a file held open so is
  // refused), reads the attributes from that handle, and marks that file for
  // deletion on it; while it holds the handle no other program can move,
  // delete or save over the file.
  virtual Status DeleteFile(const std::string& path) = 0;
  // Gives the file `from` the name `to` in the same folder, only while no
  // entry has that name: kFileExists when one has, and then both stay as
  // they were. Never replaces. Returns once the new name is on the disk, and
  // with it every name made or removed in that folder before it: the POSIX
  // layer flushes the folder; the Win32 layer writes the move through, which
  // on NTFS puts the journal of the folder's changes on the disk up to it.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // The names of the entries in `folder` (a path ending in a separator)
  // that begin with `prefix`, in any letter case, in no particular order.
  // Neither may hold a wildcard (kBadFileName): the folder is listed, never
  // searched with a pattern from outside. Other entries may be among the
  // names; the caller picks its own by their exact form.
  virtual Status ListNames(const std::string& folder, std::string_view prefix,
                           std::vector<std::string>& names) = 0;
  // Finishes the deletions in `folder` (a path ending in a separator) that a
  // run left undone: where a deletion moves a file aside before it removes
  // it (POSIX), a run that ended in between, or whose file's name another
  // program took meanwhile, left it under a private name. Only the files
  // `names` (matched in any letter case) are looked for. Each such file is
  // removed where a deletion of it would remove it, and otherwise gets its
  // name back while no entry has it; a file that no deletion moved aside
  // (restored from a backup, or made so by another program) only ever gets
  // its name back. Nothing else in the folder is touched. kOk when nothing
  // is left to do (always, where a deletion is one call); kPermissionDenied
  // when a file stays under a private name because a deletion would refuse
  // it and its name is taken; a failed call is reported as its failure,
  // never as "not found", and leaves its file for a later start;
  // kPathNotFound only when the folder is missing.
  virtual Status FinishDeletions(const std::string& folder,
                                 std::span<const std::string_view> names) = 0;
  // Puts the names of `folder` (a path ending in a separator) on the disk:
  // every file and folder made, removed or renamed in it so far survives a
  // power cut once this returns kOk. The files' bytes are not (File::Flush).
  // A failure says only that this is not known: the names stay as they are
  // (POSIX: fsync of the folder; Win32: FlushFileBuffers on the folder,
  // which the system may refuse, kPermissionDenied or kOther). Where the
  // system says that it cannot flush a folder at all (POSIX: EINVAL,
  // EOPNOTSUPP; Win32: ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED,
  // ERROR_INVALID_PARAMETER, or a folder it will not open for the flush),
  // kOk with a line in the trail: the names are as that system keeps them,
  // as on a system without the flush.
  virtual Status FlushFolder(const std::string& folder) = 0;
  // Takes the run's hold on the store in `folder` (a path ending in a
  // separator), so that two runs never change one store at once: kInUse at
  // once, without waiting, while another run holds it, on this machine or on
  // another that shares the folder. The hold is a lock on a byte of the file
  // kStoreLockName in the folder, which the lock's holder removes when it
  // lets go; a file left by a run that was killed (empty, of one link) holds
  // nothing, and the next run takes it over. Anything else at that name is
  // no run's: never locked nor removed, kPermissionDenied. No other program
  // of the suite reads or is kept from that file. A lock the system cannot
  // give is reported as its failure. `lock` holds the hold while it lives;
  // empty on failure.
  virtual Status LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) = 0;
};

// The file whose first byte a run locks while it works on a store.
inline constexpr std::string_view kStoreLockName = "RemoveSampleData.lock";

// Windows message-box style values and answers; the system uses them as its
// own constants on every platform.
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbTypeMask = 0xF;
inline constexpr std::uint32_t kMbIconHand = 0x10;
inline constexpr std::uint32_t kMbIconQuestion = 0x20;
inline constexpr std::uint32_t kMbDefButton2 = 0x100;
inline constexpr std::uint32_t kMbDefMask = 0xF00;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The caption a box shows when it is given an empty title.
inline constexpr std::string_view kDefaultCaption = "Crustora";

class MessageBoxes {
 public:
  MessageBoxes() = default;
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;
  MessageBoxes(MessageBoxes&&) = delete;
  MessageBoxes& operator=(MessageBoxes&&) = delete;
  virtual ~MessageBoxes() = default;

  // Shows a modal box with no owner window and returns the button pressed
  // (kIdOk, kIdYes, kIdNo, ...). Lines of the text are joined by CR LF.
  virtual int Show(std::string_view text, std::string_view title, std::uint32_t style) = 0;
};

// The local date and time of day.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  Clock(Clock&&) = delete;
  Clock& operator=(Clock&&) = delete;
  virtual ~Clock() = default;

  virtual LocalTime Now() = 0;
};

// What the core is handed: the three services of the running platform.
struct Platform {
  FileSystem& fs;
  MessageBoxes& boxes;
  Clock& clock;
};

}  // namespace crustora::platform
