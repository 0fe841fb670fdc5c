#pragma once

// The invariants of one run of the utility, checked on what the run did (the
// program folder before and after, every file-system call, every box with
// its answer) and on nothing the program decided inside.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fault_injection.h"
#include "support/system_call_faults.h"

namespace crustora::invariants {

// One entry of the program folder.
struct Entry {
  bool folder = false;
  std::vector<std::uint8_t> bytes;
  std::filesystem::perms perms = std::filesystem::perms::none;
  platform::EntryAttributes attributes;
};

// The program folder: paths relative to it, '/' between levels ("DATA",
// "DATA/Crustora.CFG").
using Tree = std::map<std::string, Entry>;

// Reads the whole program folder; attributes as the platform reports them.
// A file of the store spelled in another letter case is keyed by the
// store's own spelling, unless its folder holds the name twice.
Tree Snapshot(const std::filesystem::path& root, platform::FileSystem& real);

struct BoxShown {
  std::string text;
  std::string title;
  std::uint32_t style = 0;
  int answer = 0;
  std::size_t at = 0;  // file-system calls made before the box came up
};

// The start after the run, every box answered Yes, as a test that cut the
// power makes it: its boxes and what the start-up check returned.
struct NextStart {
  std::vector<BoxShown> boxes;
  int checked = 0;
  bool configured = false;  // a configuration is there after it
};

struct RunRecord {
  std::string data_folder;  // as the program spells it, separator at the end
  Tree before;
  Tree after;
  std::vector<test::FsEvent> log;
  std::vector<test::SysEvent> sys_log;  // the system calls below the seam
  std::vector<BoxShown> boxes;
  int exit_code = -1;
  bool escaped = false;      // an exception left the run
  bool ended = false;        // a fault ended the run at a call, as a crash would
  bool fault_fired = false;  // at the seam or below it
  bool call_limit_reached = false;
  bool box_limit_reached = false;
  std::optional<NextStart> next_start;  // where the test made one
};

// Every invariant the run broke, one line each; empty when it kept them all.
std::vector<std::string> Check(const RunRecord& run);

// Whether the new-store path asked about a data file or wrote a new record
// while the folder held a store's configuration: any length but one record,
// or a record whose serial is neither 0 nor 1. That only happens to a
// configuration hidden from the search, or when the search answered that
// there is none.
bool LiveStoreOffered(const RunRecord& run);

}  // namespace crustora::invariants
