#pragma once

// The layer's trail of failures as a test reads it, one interface for both
// layers: while a TrailCapture lives, the lines the trail writes (to the
// system log on POSIX, to the debug output on Win32) are kept here instead,
// as UTF-8 text without what the layer puts around each (the name the line
// goes under, its line end): the call, the path and the error,
//
//   open /tmp/x/Crustora.CFG: EACCES (Permission denied)
//   CreateFileW C:\x\Crustora.CFG: error 5 ...
//
// The faults a test makes for it go through the harness below the seam
// (support/system_call_faults.h), by the layer's names below.

#include <string>
#include <string_view>
#include <vector>

#include "support/system_call_faults.h"

namespace crustora::test {

class TrailCapture {
 public:
  // Points the layer's trail rows at the capture, over whatever they point
  // at (the harness's hooks too); the destructor gives them back to the
  // system's own functions.
  TrailCapture();
  ~TrailCapture();
  TrailCapture(const TrailCapture&) = delete;
  TrailCapture& operator=(const TrailCapture&) = delete;
  TrailCapture(TrailCapture&&) = delete;
  TrailCapture& operator=(TrailCapture&&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // While set, writing the trail fails as the system's call fails (the log
  // cannot be reached), and nothing is kept.
  void SetFailing(bool failing) { failing_ = failing; }

 private:
  // The capture that lives, which the layer's trail rows write to.
  static inline TrailCapture* active_ = nullptr;
  friend struct TrailCaptureRow;

  std::vector<std::string> lines_;
  bool failing_ = false;
};

// The layer's side: what its trail rows are pointed at.
struct TrailCaptureRow;

// The layer's calls and errors, by what they stand for.
struct TrailLayer {
  std::string_view open;   // the call that opens a file by its path
  std::string_view write;  // the call that writes to an open file
  SystemError access_denied;
  SystemError disk_full;
};
extern const TrailLayer kTrailLayer;

// How the line gives `error` after the call and the path.
std::string TrailErrorText(SystemError error);

// The path as the layer names it in the line: the path it was given, in the
// system's own form, as UTF-8.
std::string TrailPath(std::string_view core_path);

}  // namespace crustora::test
