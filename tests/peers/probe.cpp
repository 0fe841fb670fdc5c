// What the POSIX file system reports about one file, for the tests against
// real peers (scripts/test-peers):
//
//   peer-probe find FILE     the search's status, then the attributes found
//                            ("ok hidden system read-only", "ok" for none)
//   peer-probe delete FILE   the deletion's status ("ok", "permission denied")
//
// One line on standard output; exit code 0 unless the use was wrong.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "support/print_status.h"

namespace {

using crustora::platform::EntryAttributes;
using crustora::platform::StatusName;

std::string Describe(const EntryAttributes& found) {
  std::string text;
  if (found.folder) text += " folder";
  if (found.hidden) text += " hidden";
  if (found.system) text += " system";
  if (found.read_only) text += " read-only";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: peer-probe find|delete FILE\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  const std::string path = argv[2];
  const auto fs = crustora::platform::NewNativeFileSystem();
  std::string line;
  if (command == "find") {
    EntryAttributes found;
    const crustora::platform::Status status = fs->FindEntry(path, found);
    line = std::string(StatusName(status)) + Describe(found);
  } else if (command == "delete") {
    line = std::string(StatusName(fs->DeleteFile(path)));
  } else {
    std::fputs("usage: peer-probe find|delete FILE\n", stderr);
    return 2;
  }
  std::puts(line.c_str());
  return 0;
}
