#pragma once

// A file system for tests that forwards to another one (the real one, as a
// rule) and, while it follows the disk, tells the power-cut model
// (support/power_cut.h) of each call that succeeded, so that a power cut can
// put the folders into the state the disk would be left in. It sits under
// the fault injector (support/fault_injection.h), which decides where the
// power fails and reaches it through its one hook, PowerLine::Cut.
//
// Each call is known by the number the injector counted it at. The promise a call makes of what
// is on the disk (a file flushed, a folder's names flushed or renamed in)
// holds only once the call has returned: the power failing during it breaks
// it, and a rename is then one change more, kept whole or not at all.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/fault_injection.h"
#include "support/forwarding.h"

namespace crustora::test {

class PowerCut;

// Its files must be destroyed before it.
class PowerCutFileSystem : public ForwardingFileSystem, public PowerLine {
 public:
  explicit PowerCutFileSystem(platform::FileSystem& target);
  ~PowerCutFileSystem() override;
  PowerCutFileSystem(const PowerCutFileSystem&) = delete;
  PowerCutFileSystem& operator=(const PowerCutFileSystem&) = delete;
  PowerCutFileSystem(PowerCutFileSystem&&) = delete;
  PowerCutFileSystem& operator=(PowerCutFileSystem&&) = delete;

  // From now on follows what is on the disk, afresh, for the power cuts of
  // `injector`, which sits above it: each call is known by the number the
  // injector counts it at.
  void Follow(FaultInjectingFileSystem& injector);
  // Follows nothing, and forwards every call as it is.
  void Ignore();
  // Which of the changes not yet on the disk the power cut keeps: `keep` is
  // handed their number, and marks those kept by their order. By default,
  // none.
  using KeepChoice = std::function<std::vector<bool>(std::size_t pending)>;
  void ChooseKept(KeepChoice keep) { keep_ = std::move(keep); }
  // How many changes the last power cut could keep or lose, and of each the
  // one it changes nothing without (PowerCut::Needs).
  std::size_t pending_at_cut() const { return needs_at_cut_.size(); }
  const std::vector<std::optional<std::size_t>>& needs_at_cut() const { return needs_at_cut_; }

  std::vector<std::size_t> Cut(bool during) override;

  platform::Status CreateFolder(const std::string& path) override;
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>& file) override;
  platform::Status DeleteFile(const std::string& path) override;
  platform::Status RenameNoReplace(const std::string& from, const std::string& to) override;
  platform::Status FinishDeletions(const std::string& folder,
                                   std::span<const std::string_view> names) override;
  platform::Status FlushFolder(const std::string& folder) override;

 private:
  friend class PowerCutFile;

  // A promise of the call made last, which holds once the call returned.
  struct Promise {
    std::size_t call = 0;
    std::optional<std::size_t> file;  // its bytes flushed, or else
    std::filesystem::path folder;     // the names of the folder
    bool rename = false;              // put on the disk by a rename in it
  };
  // The promise of the call before the one now made holds: that call
  // returned.
  void Settle();
  void Keep(Promise promise);

  std::unique_ptr<PowerCut> model_;
  std::function<std::size_t()> call_number_;
  std::optional<Promise> promise_;
  KeepChoice keep_;
  std::vector<std::optional<std::size_t>> needs_at_cut_;
};

}  // namespace crustora::test
