#include "invariants/checker.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/bytes.h"
#include "platform/file_name.h"
#include "support/files.h"
#include "support/system_boxes.h"

namespace crustora::invariants {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using platform::Status;
using test::FsCall;
using test::FsEvent;
using test::kConfigName;
using test::kDataFileNames;
using test::kOrderFileIndex;

namespace {

constexpr std::size_t kRecordSize = 2048;
constexpr std::size_t kSerialOffset = 195;
constexpr std::size_t kVersionOffset = 532;
constexpr std::array<std::uint8_t, 4> kVersionStamp{0x66, 0x66, 0x06, 0x40};  // 2.1
constexpr std::uint32_t kSampleSerial = 12345678;

constexpr int kYes = 6;

using Kind = test::BoxKind;
using Classified = test::KnownBox;

Classified Classify(const BoxShown& box, const std::string& data_folder) {
  return test::RecogniseBox(box.text, box.title, box.style, data_folder);
}

std::uint32_t SerialOf(const std::vector<std::uint8_t>& bytes) {
  std::array<std::uint8_t, 4> serial{};
  for (std::size_t i = 0; i < serial.size(); ++i) {
    if (kSerialOffset + i < bytes.size()) serial[i] = bytes[kSerialOffset + i];
  }
  return platform::DecodeU32(serial);
}

// A record as a whole read of record 1 gives it: what the file holds, zeros
// beyond its end.
std::vector<std::uint8_t> RecordOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> record(
      bytes.begin(),
      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kRecordSize)));
  record.resize(kRecordSize, 0);
  return record;
}

// A new store's record, written out here from the record's layout rather
// than made by the program: the bytes every new store has, the fields it
// computes, and zeros everywhere else.
struct Constant {
  std::size_t offset;
  std::string_view bytes;
};
constexpr std::array<Constant, 18> kNewStoreConstants{{
    {20, "XYZ Pizza Shop"},
    {61, "\xE7\x03\x00\x00"sv},
    {199, "XYZ Pizza Shop"},
    {240, "724"},
    {243, "(724) 555-4200"},
    {257, "123 Any Street"},
    {298, "Suite 104"},
    {339, "YourTown"},
    {360, "PA"},
    {362, "12345-1234"},
    {414, "\x08\x1F\x00\x00"sv},
    {418, "\x00\xC0\xD4\x01"sv},
    {422, "\x8F\xC2\x75\x3D"sv},
    {432, "Thank You!"},
    {453, "Logo1.bmp"},
    {532, "\x66\x66\x06\x40\x7F\x00\x00\x01\xAC\x00\x00\x00"sv},
    {630, "\x04\x28\x20"sv},
    {1067, "\x01"sv},
}};
// The computed fields: the four passwords, the serial, the e-mail address
// (a NUL text of 41) and the month.
constexpr std::size_t kPassword65 = 65;
constexpr std::array<std::size_t, 3> kBlankPasswords{81, 97, 605};
constexpr std::size_t kPasswordSize = 16;
constexpr std::size_t kEMail = 373;
constexpr std::size_t kEMailSize = 41;
constexpr std::size_t kMonth = 426;

bool IsNewStoreRecord(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != kRecordSize) return false;
  std::vector<bool> set(kRecordSize, false);
  const auto mark = [&](std::size_t offset, std::size_t size) {
    std::fill_n(set.begin() + static_cast<std::ptrdiff_t>(offset), size, true);
  };
  for (const Constant& c : kNewStoreConstants) {
    if (!std::equal(c.bytes.begin(), c.bytes.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      return false;
    }
    mark(c.offset, c.bytes.size());
  }
  mark(kPassword65, kPasswordSize);
  const auto blank = bytes.begin() + static_cast<std::ptrdiff_t>(kBlankPasswords[0]);
  for (const std::size_t offset : kBlankPasswords) {
    if (!std::equal(blank, blank + kPasswordSize,
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset))) {
      return false;
    }
    mark(offset, kPasswordSize);
  }
  mark(kSerialOffset, 4);
  const auto email = bytes.begin() + static_cast<std::ptrdiff_t>(kEMail);
  const auto email_end = std::find(email, email + kEMailSize, std::uint8_t{0});
  if (email_end == email + kEMailSize) return false;  // no NUL: not a NUL text
  mark(kEMail, static_cast<std::size_t>(email_end - email));
  const int month = (bytes[kMonth] - '0') * 10 + (bytes[kMonth + 1] - '0');
  if (bytes[kMonth] < '0' || bytes[kMonth] > '1' || bytes[kMonth + 1] < '0' ||
      bytes[kMonth + 1] > '9' || month < 1 || month > 12) {
    return false;
  }
  mark(kMonth, 2);
  for (std::size_t i = 0; i < kRecordSize; ++i) {
    if (!set[i] && bytes[i] != 0) return false;
  }
  return true;
}

// What a run leaves under a new configuration's own name: nothing, or one
// whole new store's record with a serial a new store may have.
bool IsRunLeftover(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const std::uint32_t serial = SerialOf(bytes);
  return IsNewStoreRecord(bytes) && serial > 1 && serial != kSampleSerial;
}

// The store file that a deletion of the POSIX layer kept under the private
// name ".<name>.<digits>.removing" while it decided on it; empty for any
// other name.
std::string PrivateNameOf(std::string_view entry) {
  constexpr std::string_view kSuffix = ".removing";
  if (entry.size() < 2 + kSuffix.size() || entry.front() != '.' || !entry.ends_with(kSuffix)) {
    return {};
  }
  entry.remove_prefix(1);
  entry.remove_suffix(kSuffix.size());
  const std::size_t dot = entry.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == entry.size()) return {};
  const std::string_view digits = entry.substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  return std::string(entry.substr(0, dot));
}

// The first offset, outside the version stamp, where a and b differ; empty
// when they agree there.
std::optional<std::size_t> DifferenceOutsideStamp(const std::vector<std::uint8_t>& a,
                                                  const std::vector<std::uint8_t>& b) {
  for (std::size_t i = 0; i < kRecordSize; ++i) {
    if (i >= kVersionOffset && i < kVersionOffset + kVersionStamp.size()) continue;
    if (a[i] != b[i]) return i;
  }
  return std::nullopt;
}

class Checker {
 public:
  explicit Checker(const RunRecord& run)
      : run_(run),
        config_path_(run.data_folder + std::string(kConfigName)),
        control_folder_(run.data_folder.substr(0, run.data_folder.size() - 5) + "CONTROL" +
                        run.data_folder.back()) {
    for (const BoxShown& box : run.boxes) kinds_.push_back(Classify(box, run.data_folder));
  }

  std::vector<std::string> Violations() {
    CheckEnd();
    CheckBoxOrder();
    CheckDeletions();
    CheckConfiguration();
    CheckCreations();
    CheckUnchanged();
    CheckNothingWithoutTheLock();
    if (LiveStoreOffered(run_) && !InitialConfigHidden() && !SearchAnsweredAbsent()) {
      Fail("the new-store path touched a store that has a configuration");
    }
    CheckRemovalDone();
    CheckNothingLeftAside();
    CheckTrail();
    CheckRemovalStillDone();
    CheckNextStart();
    return std::move(violations_);
  }

 private:
  void Fail(std::string text) { violations_.push_back(std::move(text)); }

  // The name within the data folder of a path the program used; empty for
  // any other path.
  std::string NameIn(const std::string& path) const {
    if (path.rfind(run_.data_folder, 0) != 0) return {};
    return path.substr(run_.data_folder.size());
  }

  bool InitialConfigHidden() const {
    const auto it = run_.before.find("DATA/" + std::string(kConfigName));
    return it != run_.before.end() &&
           (it->second.attributes.hidden || it->second.attributes.system);
  }

  // Whether the search for the configuration itself answered that there is
  // none (an injected "not found"): then the store is new as far as any
  // program can tell.
  bool SearchAnsweredAbsent() const {
    return std::any_of(run_.log.begin(), run_.log.end(), [&](const FsEvent& e) {
      return e.injected && e.call == FsCall::kFind && e.path == config_path_ &&
             (e.status == Status::kFileNotFound || e.status == Status::kPathNotFound);
    });
  }

  // Liveness: a removal confirmed with Yes, in a run where nothing failed,
  // leaves none of the store's files that nothing kept in place (a folder of
  // that name, the read-only, hidden or system attribute).
  void CheckRemovalDone() {
    if (run_.fault_fired) return;
    const bool confirmed = std::any_of(kinds_.begin(), kinds_.end(), [&](const Classified& c) {
      const auto k = static_cast<std::size_t>(&c - kinds_.data());
      return c.kind == Kind::kRemoveConfirm && run_.boxes[k].answer == kYes;
    });
    if (!confirmed) return;
    for (const auto& [key, entry] : run_.before) {
      const std::string name = key.rfind("DATA/", 0) == 0 ? key.substr(5) : std::string();
      if (!test::IsStoreFileName(name) || entry.folder || entry.attributes.read_only ||
          entry.attributes.hidden || entry.attributes.system) {
        continue;
      }
      if (run_.after.contains(key)) Fail("the confirmed removal left " + name);
    }
  }

  // Liveness: in a run where nothing failed, and where no other program
  // holds a file open, no store file stays under a deletion's private name.
  void CheckNothingLeftAside() {
    if (run_.fault_fired) return;
    for (const auto& [key, entry] : run_.after) {
      if (key.rfind("DATA/", 0) == 0 && test::IsStoreFileName(PrivateNameOf(key.substr(5)))) {
        Fail(key + " was left under a private name");
      }
    }
  }

  // The trail of failures holds a line only for a failure the seam
  // returned, and at most one for each: a run whose calls through the seam
  // all succeed leaves none. An Exist that answered "not there", the
  // question for the executable's path, and a folder the system says it
  // cannot flush (passed over, with a line), may stand for a failure too.
  void CheckTrail() {
    const auto lines =
        std::count_if(run_.sys_log.begin(), run_.sys_log.end(),
                      [](const test::SysEvent& e) { return test::WritesTrailLine(e.call); });
    auto failures = std::count_if(run_.log.begin(), run_.log.end(), [](const FsEvent& e) {
      if (e.call == FsCall::kExist) return e.status != Status::kOk;
      return e.status != Status::kOk && e.status != Status::kFileNotFound &&
             e.status != Status::kFileExists && e.status != Status::kInUse;
    });
    failures += std::count_if(
        run_.sys_log.begin(), run_.sys_log.end(),
        [](const test::SysEvent& e) { return e.failed && test::AsksForExecutablePath(e); });
    failures +=
        std::count_if(run_.sys_log.begin(), run_.sys_log.end(),
                      [](const test::SysEvent& e) { return test::SaysAFolderCannotBeFlushed(e); });
    if (lines > failures) {
      Fail("the trail holds " + std::to_string(lines) + " line(s) for " + std::to_string(failures) +
           " failure(s) the seam returned");
    }
  }

  // Once "Sample Data Removed!" is shown, none of the files its removal
  // deleted is there again, whatever happened after it (a power cut).
  void CheckRemovalStillDone() {
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      if (kinds_[k].kind != Kind::kDone) continue;
      for (std::size_t e = 0; e < run_.boxes[k].at && e < run_.log.size(); ++e) {
        const FsEvent& event = run_.log[e];
        const std::string name = NameIn(event.path);
        if (event.call == FsCall::kDelete && platform::Ok(event.status) &&
            test::IsStoreFileName(name) && run_.after.contains("DATA/" + name)) {
          Fail("the sample is back after \"Sample Data Removed!\"");
          return;
        }
        // Nor is one under the private name of its deletion, half done.
        for (const auto& [key, entry] : run_.after) {
          if (event.call == FsCall::kDelete && key.rfind("DATA/", 0) == 0 && !name.empty() &&
              PrivateNameOf(key.substr(5)) == name) {
            Fail("a deletion is half done after \"Sample Data Removed!\"");
            return;
          }
        }
      }
    }
  }

  // The next start, every box answered Yes, uses the store or sets one up:
  // it asks at most about the data files it deletes, and stops at nothing.
  void CheckNextStart() {
    if (!run_.next_start.has_value()) return;
    for (const BoxShown& box : run_.next_start->boxes) {
      if (Classify(box, run_.data_folder).kind != Kind::kConfirmFile) {
        Fail("the next start stops at the box [" + box.title + "]");
        return;
      }
    }
    if (run_.next_start->checked != 1 || !run_.next_start->configured) {
      Fail("the next start sets up no store");
    }
  }

  void CheckEnd() {
    if (run_.ended) return;  // no exit code: the run was ended from outside
    if (run_.exit_code != 0) Fail("exit code " + std::to_string(run_.exit_code));
    if (run_.escaped) Fail("an exception left the run");
    if (run_.call_limit_reached) Fail("the run did not end: too many file-system calls");
    if (run_.box_limit_reached) Fail("the run did not end: too many boxes");
  }

  // The boxes a run may show, in order:
  //   start-up:  nothing | length error | serial error | creation error | in use
  //            | Confirm(X1)=Yes ... Confirm(Xk)=Yes [creation error]
  //            | Confirm(X1)=Yes ... Confirm(Xk)=not Yes, refusal(Xk)
  //            | Confirm(X1)=Yes ... Confirm(Xk)=Yes, refusal(Xk), when the
  //              deletion of Xk could not be attempted (no memory, no handle)
  //              (X1 < ... < Xk in the order of the data files)
  //   removal:   not the sample | remove confirm=not Yes | remove confirm=Yes, done
  //            | nothing, when the configuration could not be opened
  void CheckBoxOrder() {
    std::size_t i = 0;
    const std::size_t n = kinds_.size();
    const auto at = [&](std::size_t k) { return k < n ? kinds_[k].kind : Kind::kUnknown; };
    for (std::size_t k = 0; k < n; ++k) {
      if (kinds_[k].kind == Kind::kUnknown) {
        Fail("box " + std::to_string(k + 1) + " is none of the system's: [" + run_.boxes[k].title +
             "] " + run_.boxes[k].text + " style " + std::to_string(run_.boxes[k].style));
      }
    }
    if (at(i) == Kind::kLengthError || at(i) == Kind::kSerialError ||
        at(i) == Kind::kCreationError || at(i) == Kind::kInUse) {
      ++i;
    } else if (at(i) == Kind::kConfirmFile) {
      std::optional<std::size_t> last;
      bool refused = false;
      while (!refused && at(i) == Kind::kConfirmFile) {
        const std::size_t file = kinds_[i].file;
        if (last.has_value() && file <= *last) Fail("data files asked about out of order");
        last = file;
        if (run_.boxes[i].answer == kYes && !DeletionUndecided(i)) {
          ++i;
          continue;
        }
        ++i;
        refused = true;
        const std::string title = file == kOrderFileIndex ? "WARNING" : "WARNING!";
        if (at(i) != Kind::kRefusal || run_.boxes[i].title != title) {
          Fail("a refused deletion of " + std::string(kDataFileNames[file]) +
               " is not followed by its refusal box");
        }
        ++i;
      }
      if (!refused && at(i) == Kind::kCreationError) ++i;
    }
    if (i == n) {
      if (!run_.ended) CheckSilentRemoval();
      return;
    }
    if (at(i) == Kind::kNotSample) {
      ++i;
    } else if (at(i) == Kind::kRemoveConfirm) {
      if (run_.boxes[i++].answer == kYes) {
        if (at(i) != Kind::kDone && !run_.ended) {
          Fail("the removal was confirmed but not reported done");
        }
        ++i;
      }
    } else {
      Fail("box " + std::to_string(i + 1) + " [" + run_.boxes[i].title + "] comes out of order");
      return;
    }
    if (i < n) Fail("box " + std::to_string(i + 1) + " [" + run_.boxes[i].title + "] comes last");
  }

  // Whether the deletion that the Yes of box `k` asked for failed for a
  // reason other than the file itself (a full disk, an I/O error, a
  // read-only medium, no memory or handle left): the new store then stops as
  // after a No. Gone, gone meanwhile, or refused by the file, it goes on.
  bool DeletionUndecided(std::size_t k) const {
    const std::size_t end = k + 1 < run_.boxes.size() ? run_.boxes[k + 1].at : run_.log.size();
    const std::string path = run_.data_folder + std::string(kDataFileNames[kinds_[k].file]);
    for (std::size_t e = run_.boxes[k].at; e < end && e < run_.log.size(); ++e) {
      const FsEvent& event = run_.log[e];
      if (event.call == FsCall::kDelete && event.path == path && !platform::Ok(event.status) &&
          event.status != Status::kFileNotFound && event.status != Status::kPermissionDenied) {
        return true;
      }
    }
    return false;
  }

  // A removal that showed nothing could not open the configuration, or not
  // read its record, or never learned where the store is (the executable's
  // own path could not be had), and then touched nothing in it.
  void CheckSilentRemoval() {
    if (!HeldTheStore()) return;  // its box was the start-up check's
    const bool reached_the_store =
        std::any_of(run_.log.begin(), run_.log.end(),
                    [&](const FsEvent& e) { return e.path.starts_with(run_.data_folder); });
    if (!reached_the_store) return;
    for (auto it = run_.log.rbegin(); it != run_.log.rend(); ++it) {
      if (it->path != config_path_) continue;
      if (it->call == FsCall::kRead && !platform::Ok(it->status)) return;  // the record unread
      if (it->call != FsCall::kOpen) continue;
      if (platform::Ok(it->status) || it->status == Status::kFileNotFound) break;
      return;
    }
    Fail("the run ended without a box of the removal, although it could open the configuration");
  }

  // Whether the run had its hold on the store: no run asked for none.
  bool HeldTheStore() const {
    return std::none_of(run_.log.begin(), run_.log.end(), [](const FsEvent& e) {
      return e.call == FsCall::kLock && !platform::Ok(e.status);
    });
  }

  // A run without its hold on the store shows one box, the creation error
  // (or, held by another run, the box that says so), and reaches nothing in
  // the store or in CONTROL after it asked: it makes no missing CONTROL.
  void CheckNothingWithoutTheLock() {
    if (HeldTheStore()) return;
    // None only when the run was ended before it could show it.
    const bool one_box = kinds_.size() == 1 && (kinds_.front().kind == Kind::kCreationError ||
                                                kinds_.front().kind == Kind::kInUse);
    if (!one_box && !(kinds_.empty() && run_.ended)) {
      Fail("a run without its hold on the store did not show its one box alone");
    }
    bool asked = false;
    for (const FsEvent& event : run_.log) {
      if (asked &&
          (event.path.starts_with(run_.data_folder) || event.path.starts_with(control_folder_))) {
        Fail("a run without its hold on the store reached " + event.path);
        return;
      }
      asked = asked || event.call == FsCall::kLock;
    }
  }

  // Whether a Yes before call `index` covers deleting `name`.
  bool Covered(const std::string& name, std::size_t index) const {
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      const BoxShown& box = run_.boxes[k];
      if (box.at > index || box.answer != kYes) continue;
      if (kinds_[k].kind == Kind::kRemoveConfirm) return true;
      if (kinds_[k].kind == Kind::kConfirmFile && kDataFileNames[kinds_[k].file] == name) {
        return true;
      }
    }
    return false;
  }

  // Whether the file was missing before the run and made by it, before call
  // `index`: taking it away again leaves the folder as it was.
  bool MadeByTheRun(const std::string& name, std::size_t index) const {
    if (run_.before.contains("DATA/" + name)) return false;
    return std::any_of(run_.log.begin(), run_.log.begin() + static_cast<std::ptrdiff_t>(index),
                       [&](const FsEvent& e) {
                         return e.call == FsCall::kOpen && e.created &&
                                e.path == run_.data_folder + name;
                       });
  }

  void CheckDeletions() {
    for (std::size_t i = 0; i < run_.log.size(); ++i) {
      const FsEvent& event = run_.log[i];
      if (event.call != FsCall::kDelete || !platform::Ok(event.status)) continue;
      const std::string name = NameIn(event.path);
      if (test::IsNewConfigName(name)) {
        // A new configuration's own file: this run's, or what an ended run
        // left there, never a file of the shop's of such a name.
        const auto before = run_.before.find("DATA/" + name);
        if (before != run_.before.end() && !MadeByTheRun(name, i) &&
            !IsRunLeftover(before->second.bytes)) {
          Fail("deleted " + name + ", which holds what no run leaves");
        }
        continue;
      }
      if (!test::IsStoreFileName(name)) {
        Fail("deleted " + event.path + ", which is no file of the store");
      } else if (!Covered(name, i) && !MadeByTheRun(name, i)) {
        Fail("deleted " + name + " without a Yes that covers it");
      }
    }
    for (const auto& [key, entry] : run_.before) {
      if (run_.after.contains(key)) continue;
      const std::string name = key.rfind("DATA/", 0) == 0 ? key.substr(5) : std::string();
      const bool logged = std::any_of(run_.log.begin(), run_.log.end(), [&](const FsEvent& e) {
        return e.call == FsCall::kDelete && platform::Ok(e.status) &&
               e.path == run_.data_folder + name;
      });
      const bool own = test::IsNewConfigName(name);
      if (IsFinishedPrivateName(name)) continue;
      if (name.empty() || !(test::IsStoreFileName(name) || own) || !logged) Fail(key + " is gone");
    }
  }

  // A store file that an ended run left under a deletion's private name goes
  // with the next start, which finishes that deletion: the Yes of the run
  // that moved it covered it.
  bool IsFinishedPrivateName(const std::string& name) const {
    const std::string store_file = PrivateNameOf(name);
    return !store_file.empty() && test::IsStoreFileName(store_file) &&
           std::any_of(run_.log.begin(), run_.log.end(),
                       [](const FsEvent& e) { return e.call == FsCall::kFinish; });
  }

  // A store file that the run deleted, under the private name its deletion
  // moved it to first, as a power cut between that move and the removal of
  // the name leaves it: as it was, and for the next start to finish.
  bool AsideWhenCut(const std::string& key) const {
    if (!run_.fault_fired || key.rfind("DATA/", 0) != 0) return false;
    const std::string name = PrivateNameOf(key.substr(5));
    const auto before = run_.before.find("DATA/" + name);
    return test::IsStoreFileName(name) && before != run_.before.end() &&
           before->second.bytes == run_.after.at(key).bytes &&
           std::any_of(run_.log.begin(), run_.log.end(), [&](const FsEvent& e) {
             return e.call == FsCall::kDelete && platform::Ok(e.status) &&
                    e.path == run_.data_folder + name;
           });
  }

  // Or it is given its name back, as it was, while no entry has that name.
  bool NamedBackFromAPrivateName(const std::string& key) const {
    if (key.rfind("DATA/", 0) != 0) return false;
    const std::string name = key.substr(5);
    const Entry& now = run_.after.at(key);
    return std::any_of(run_.before.begin(), run_.before.end(), [&](const auto& before) {
      return before.first.rfind("DATA/", 0) == 0 && PrivateNameOf(before.first.substr(5)) == name &&
             IsFinishedPrivateName(before.first.substr(5)) && !run_.after.contains(before.first) &&
             before.second.bytes == now.bytes;
    });
  }

  void CheckConfiguration() {
    const auto initial = run_.before.find("DATA/" + std::string(kConfigName));
    std::optional<std::vector<std::uint8_t>> content;
    if (initial != run_.before.end() && !initial->second.folder) content = initial->second.bytes;
    const std::uint32_t initial_serial = content.has_value() ? SerialOf(*content) : 0;
    // What each whole read of record 1 gave, by the call that made it.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> reads;
    std::optional<std::size_t> last_write;  // the call that last wrote to it
    // The files a new configuration is written into first, by path.
    std::map<std::string, std::vector<std::uint8_t>> pending;
    // What a rename reported as failed may yet have named Crustora.CFG (its
    // folder could not be put on the disk afterwards, say).
    maybe_named_.reset();

    for (std::size_t i = 0; i < run_.log.size(); ++i) {
      const FsEvent& event = run_.log[i];
      if (test::IsNewConfigName(NameIn(event.path))) {
        TrackPending(event, pending, content);
        continue;
      }
      if (event.path != config_path_) continue;
      const bool ok = platform::Ok(event.status);
      if (event.call == FsCall::kOpen && ok && event.created) {
        content.emplace();
      } else if (event.call == FsCall::kDelete && ok) {
        content.reset();
      } else if (event.call == FsCall::kRead && ok && content.has_value()) {
        reads.emplace_back(i, RecordOf(*content));
      } else if (event.call == FsCall::kWrite) {
        CheckConfigurationWrite(event, reads, last_write);
        if (content.has_value()) Apply(event, *content);
        last_write = i;
      }
    }

    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      if (kinds_[k].kind != Kind::kRemoveConfirm) continue;
      if (initial_serial != kSampleSerial) {
        Fail("asked to remove a store whose configuration carried serial " +
             std::to_string(initial_serial));
      }
      const auto last = std::find_if(reads.rbegin(), reads.rend(), [&](const auto& read) {
        return read.first < run_.boxes[k].at;
      });
      if (last == reads.rend() || SerialOf(last->second) != kSampleSerial) {
        Fail("asked to remove the store without having read the sample serial");
      }
    }

    // The store that "NOT Sample Data" was shown for, one with a serial of
    // its own, is still there with that serial.
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      if (kinds_[k].kind != Kind::kNotSample) continue;
      const auto last = std::find_if(reads.rbegin(), reads.rend(), [&](const auto& read) {
        return read.first < run_.boxes[k].at;
      });
      if (last == reads.rend() || SerialOf(last->second) <= 1) continue;
      const auto now = run_.after.find("DATA/" + std::string(kConfigName));
      if (now == run_.after.end() || now->second.folder ||
          SerialOf(now->second.bytes) != SerialOf(last->second)) {
        Fail("the store \"NOT Sample Data\" was shown for is gone");
      }
    }

    // The disk keeps what the calls did, but for what a power cut undid.
    const std::optional<std::vector<std::uint8_t>> kept = KeptConfiguration(initial);
    const auto after = run_.after.find("DATA/" + std::string(kConfigName));
    const bool present = after != run_.after.end() && !after->second.folder;
    const bool as_named = present && maybe_named_.has_value() && !kept.has_value() &&
                          after->second.bytes == *maybe_named_;
    const bool torn = present && kept.has_value() && after->second.bytes != *kept &&
                      TornByACut(after->second.bytes, *kept);
    // Torn, it is safe only as a record that asks for a new store again.
    if (torn && SerialOf(after->second.bytes) > 1) {
      Fail("a record written in part passes for a whole one");
    } else if (!torn && !as_named &&
               (present != kept.has_value() || (present && after->second.bytes != *kept))) {
      Fail("the configuration changed otherwise than by the calls made");
    }
    // Whatever the run did and wherever it ended, a store whose next start
    // could use its configuration (none, or one whole record) still can.
    const auto before = run_.before.find("DATA/" + std::string(kConfigName));
    const bool usable_before =
        before == run_.before.end() ||
        (!before->second.folder && before->second.bytes.size() == kRecordSize);
    if (usable_before && present && after->second.bytes.size() != kRecordSize) {
      Fail("the run left a configuration of " + std::to_string(after->second.bytes.size()) +
           " bytes, which the next start refuses");
    }
  }

  // Whether the configuration holds, sector by sector, what the calls kept
  // or what a write to it that a power cut undid put there, some of that
  // write's sectors kept and some not: a disk keeps each 512-byte sector of
  // a write whole or not at all.
  bool TornByACut(const std::vector<std::uint8_t>& now,
                  const std::vector<std::uint8_t>& kept) const {
    constexpr std::size_t kSector = 512;
    if (now.size() != kept.size()) return false;
    bool some_kept = false;
    bool some_lost = false;
    for (std::size_t at = 0; at < now.size(); at += kSector) {
      const std::size_t end = std::min(now.size(), at + kSector);
      const auto same = [&](const std::vector<std::uint8_t>& a, std::size_t from_a,
                            const std::vector<std::uint8_t>& b, std::size_t from_b) {
        return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from_a),
                          a.begin() + static_cast<std::ptrdiff_t>(from_a + end - at),
                          b.begin() + static_cast<std::ptrdiff_t>(from_b));
      };
      // The lost writes that changed this sector.
      bool from_a_write = false;
      bool changed = false;
      for (const FsEvent& e : run_.log) {
        if (!e.lost || e.call != FsCall::kWrite || e.path != config_path_ || e.offset > at ||
            e.offset + e.transferred < end ||
            same(e.data, static_cast<std::size_t>(at - e.offset), kept, at)) {
          continue;
        }
        changed = true;
        from_a_write =
            from_a_write || same(now, at, e.data, static_cast<std::size_t>(at - e.offset));
      }
      if (same(now, at, kept, at)) {
        some_lost = some_lost || changed;
      } else if (from_a_write) {
        some_kept = true;
      } else {
        return false;
      }
    }
    return some_kept && some_lost;
  }

  // What the calls left in Crustora.CFG, replayed without the changes a
  // power cut undid (FsEvent::lost): its own writes, and those of a new
  // configuration's file that then took its name.
  std::optional<std::vector<std::uint8_t>> KeptConfiguration(Tree::const_iterator initial) const {
    std::optional<std::vector<std::uint8_t>> content;
    if (initial != run_.before.end() && !initial->second.folder) content = initial->second.bytes;
    std::map<std::string, std::vector<std::uint8_t>> pending;
    for (const FsEvent& event : run_.log) {
      const bool own = test::IsNewConfigName(NameIn(event.path));
      if (event.lost || (!own && event.path != config_path_)) continue;
      const bool ok = platform::Ok(event.status);
      const auto it = pending.find(event.path);
      if (event.call == FsCall::kOpen && ok && event.created) {
        if (own) {
          pending[event.path].clear();
        } else {
          content.emplace();
        }
      } else if (event.call == FsCall::kDelete && ok) {
        if (own) {
          pending.erase(event.path);
        } else {
          content.reset();
        }
      } else if (event.call == FsCall::kWrite) {
        if (own && it != pending.end()) Apply(event, it->second);
        if (!own && content.has_value()) Apply(event, *content);
      } else if (event.call == FsCall::kRename && ok && own && it != pending.end()) {
        content = it->second;
        pending.erase(it);
      }
    }
    return content;
  }

  // A new configuration's own file: made empty, written whole with a new
  // store's record, and given the name Crustora.CFG only where there is no
  // configuration.
  void TrackPending(const FsEvent& event, std::map<std::string, std::vector<std::uint8_t>>& pending,
                    std::optional<std::vector<std::uint8_t>>& config) {
    const bool ok = platform::Ok(event.status);
    if (event.call == FsCall::kOpen && ok && event.created) {
      pending[event.path].clear();
    } else if (event.call == FsCall::kWrite) {
      if (event.offset != 0 || event.data.size() != kRecordSize || !IsNewStoreRecord(event.data)) {
        Fail("wrote to " + event.path + " something other than a new store's whole record");
      }
      const auto it = pending.find(event.path);
      if (it != pending.end()) Apply(event, it->second);
    } else if (event.call == FsCall::kDelete && ok) {
      pending.erase(event.path);
    } else if (event.call == FsCall::kRename && !ok) {
      const auto it = pending.find(event.path);
      if (it != pending.end() && !config.has_value()) maybe_named_ = it->second;
    } else if (event.call == FsCall::kRename && ok) {
      if (event.target != config_path_) Fail("gave " + event.path + " the name " + event.target);
      if (config.has_value()) Fail("a new configuration took the place of one that was there");
      const auto it = pending.find(event.path);
      if (it == pending.end()) {
        Fail("named " + event.path + " Crustora.CFG, a file this run did not make");
        return;
      }
      if (it->second.size() != kRecordSize) {
        Fail("named a file of " + std::to_string(it->second.size()) + " bytes Crustora.CFG");
      }
      config = it->second;
      pending.erase(it);
    }
  }

  static void Apply(const FsEvent& write, std::vector<std::uint8_t>& content) {
    const auto end = static_cast<std::size_t>(write.offset) + write.transferred;
    if (content.size() < end) content.resize(end, 0);
    std::copy_n(write.data.begin(), write.transferred,
                content.begin() + static_cast<std::ptrdiff_t>(write.offset));
  }

  void CheckConfigurationWrite(
      const FsEvent& write,
      const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& reads,
      std::optional<std::size_t> last_write) {
    if (write.offset != 0 || write.data.size() != kRecordSize) {
      Fail("the configuration written as " + std::to_string(write.data.size()) +
           " bytes at offset " + std::to_string(write.offset) + ", not as its whole record");
      return;
    }
    // A write-back of a record that has a new store's layout (the sample's)
    // is a write-back all the same.
    const bool written_back =
        !reads.empty() && !DifferenceOutsideStamp(write.data, reads.back().second).has_value();
    if (IsNewStoreRecord(write.data) && !written_back) {
      const std::uint32_t serial = SerialOf(write.data);
      // In place, the record goes in first with the serial the file holds
      // (0 or 1), which still asks for a new store.
      if (serial <= 1 && !reads.empty() && SerialOf(reads.back().second) == serial) return;
      if (serial <= 1 || serial == kSampleSerial) {
        Fail("a new store written with serial " + std::to_string(serial));
      }
      return;
    }
    // A write-back: the image in memory, which is what the last whole read
    // of the record gave, with the version stamped on it. Without such a
    // read, or with a write to the file since, it would store a blank record
    // or put an older one back over a newer.
    if (reads.empty()) {
      Fail("the configuration written back without its record having been read");
      return;
    }
    if (last_write.has_value() && *last_write > reads.back().first) {
      Fail("the configuration written back over a record written after the last read");
    }
    if (!std::equal(kVersionStamp.begin(), kVersionStamp.end(),
                    write.data.begin() + kVersionOffset)) {
      Fail("the configuration written back without the version stamp");
    }
    const std::vector<std::uint8_t>& image = reads.back().second;
    const std::optional<std::size_t> difference = DifferenceOutsideStamp(write.data, image);
    if (difference.has_value()) {
      Fail("the configuration written back differs from the record read, at byte " +
           std::to_string(*difference));
    }
  }

  void CheckCreations() {
    for (const FsEvent& event : run_.log) {
      if (!platform::Ok(event.status)) continue;
      if (event.call == FsCall::kOpen && event.created && event.path != config_path_ &&
          !test::IsNewConfigName(NameIn(event.path))) {
        Fail("created " + event.path);
      }
      if (event.call == FsCall::kCreateFolder && event.path != run_.data_folder &&
          event.path != control_folder_) {
        Fail("created the folder " + event.path);
      }
    }
    for (const auto& [key, entry] : run_.after) {
      if (run_.before.contains(key)) continue;
      // A new configuration's own file stays only after a failed call, which
      // kept it from being named or removed, or where the run was ended.
      if (key.rfind("DATA/", 0) == 0 && test::IsNewConfigName(key.substr(5)) && run_.fault_fired) {
        continue;
      }
      if (NamedBackFromAPrivateName(key) || AsideWhenCut(key)) continue;
      // The lock's file, while a run holds the store or after one was ended.
      if (key == "DATA/" + std::string(platform::kStoreLockName)) continue;
      if (key != "DATA" && key != "CONTROL" && key != "DATA/" + std::string(kConfigName)) {
        Fail(key + " was created");
      }
    }
  }

  void CheckUnchanged() {
    for (const FsEvent& event : run_.log) {
      if (event.call == FsCall::kWrite && event.path != config_path_ &&
          !test::IsNewConfigName(NameIn(event.path))) {
        Fail("wrote to " + event.path);
      }
    }
    for (const auto& [key, entry] : run_.before) {
      const auto after = run_.after.find(key);
      if (after == run_.after.end()) continue;
      const Entry& now = after->second;
      // A new configuration's file may be made anew under the name of one
      // that was removed; what is written into it is checked call by call.
      if (key.rfind("DATA/", 0) == 0 && test::IsNewConfigName(key.substr(5))) continue;
      const bool same_bytes = key == "DATA/" + std::string(kConfigName) || now.bytes == entry.bytes;
      if (now.folder != entry.folder || !same_bytes || now.perms != entry.perms ||
          now.attributes.hidden != entry.attributes.hidden ||
          now.attributes.system != entry.attributes.system ||
          now.attributes.read_only != entry.attributes.read_only) {
        Fail(key + " was changed in place");
      }
    }
  }

  const RunRecord& run_;
  std::optional<std::vector<std::uint8_t>> maybe_named_;
  std::string config_path_;
  std::string control_folder_;
  std::vector<Classified> kinds_;
  std::vector<std::string> violations_;
};

}  // namespace

Tree Snapshot(const fs::path& root, platform::FileSystem& real) {
  Tree tree;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    Entry entry;
    entry.folder = item.is_directory();
    if (!entry.folder) entry.bytes = test::ReadBytes(item.path());
    entry.perms = item.status().permissions();
    (void)real.FindEntry(item.path().string(), entry.attributes);
    // Lexically: the listing spells every path below `root` as `root` does.
    tree.emplace(item.path().lexically_relative(root).generic_string(), std::move(entry));
  }
  // The store's own spelling for a store file in another letter case, which
  // the program reaches by that spelling; two spellings of one name stay as
  // they are, and the second is a file the run created.
  std::vector<std::string> names(kDataFileNames.begin(), kDataFileNames.end());
  names.emplace_back(kConfigName);
  for (const std::string& name : names) {
    std::vector<std::string> spellings;
    for (const auto& [key, entry] : tree) {
      if (key.rfind("DATA/", 0) == 0 && platform::EqualIgnoringCase(key.substr(5), name)) {
        spellings.push_back(key);
      }
    }
    if (spellings.size() != 1 || spellings.front() == "DATA/" + name) continue;
    auto node = tree.extract(spellings.front());
    node.key() = "DATA/" + name;
    tree.insert(std::move(node));
  }
  return tree;
}

std::vector<std::string> Check(const RunRecord& run) { return Checker(run).Violations(); }

bool LiveStoreOffered(const RunRecord& run) {
  // A configuration of any length but one record counts as a store's, and
  // so does a record whose serial is neither 0 nor 1.
  const auto initial = run.before.find("DATA/" + std::string(kConfigName));
  if (initial == run.before.end() || initial->second.folder ||
      (initial->second.bytes.size() == kRecordSize && SerialOf(initial->second.bytes) <= 1)) {
    return false;
  }
  const std::string config_path = run.data_folder + std::string(kConfigName);
  const bool asked = std::any_of(run.boxes.begin(), run.boxes.end(), [&](const BoxShown& box) {
    return Classify(box, run.data_folder).kind == Kind::kConfirmFile;
  });
  // A write of the record it holds (stamped with the version) replaces nothing.
  const std::vector<std::uint8_t> held = RecordOf(initial->second.bytes);
  const bool replaced = std::any_of(run.log.begin(), run.log.end(), [&](const FsEvent& e) {
    return e.call == FsCall::kWrite && e.path == config_path && IsNewStoreRecord(e.data) &&
           DifferenceOutsideStamp(e.data, held).has_value();
  });
  return asked || replaced;
}

}  // namespace crustora::invariants
