// The utility on a POSIX host: the terminal stands in for message boxes.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "main/run.h"
#include "platform/native.h"

namespace {

// As a command of the system: these two print and end, touching nothing.
constexpr std::string_view kUsage = "Usage: remove-sample-data [--help | --version]\n";
constexpr std::string_view kHelp =
    "Usage: remove-sample-data [--help | --version]\n"
    "\n"
    "Removes the sample database of Crustora from DATA/ beside this program.\n"
    "It runs the start-up check of the suite's programs (it makes DATA/ and\n"
    "CONTROL/ there when they are missing, and sets up a new store when there\n"
    "is none), then asks before it deletes the sample's seven files. Each box\n"
    "is written to standard error; each answer is a line of standard input:\n"
    "y or n, an empty line for the default; the end of input is No.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Without an argument it runs; it takes no other. The exit code is 0, and\n"
    "2 for an argument it does not take.\n";
constexpr std::string_view kVersion = "remove-sample-data " CRUSTORA_VERSION_TEXT "\n";

void Print(std::string_view text, std::FILE* stream) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of the boxes that went away must not end the run early: the exit
  // code is 0 on every path.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // Nor a limit on the size of files (ulimit -f): a write past it fails
  // (EFBIG) as any failed write does, instead of ending the process.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  // Before any file is opened: no file of the store may take the number of
  // standard input, output or error. Where that cannot be made sure, nothing
  // is touched.
  if (!crustora::platform::OpenMissingStandardDescriptors()) return 0;
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() > 1) {
    const std::string_view argument = arguments[1];
    if (arguments.size() == 2 && argument == "--help") {
      Print(kHelp, stdout);
      return 0;
    }
    if (arguments.size() == 2 && argument == "--version") {
      Print(kVersion, stdout);
      return 0;
    }
    std::string complaint = "remove-sample-data: one argument at most\n";
    for (const std::string_view given : arguments.subspan(1)) {
      if (given != "--help" && given != "--version") {
        complaint = "remove-sample-data: unknown argument: " + std::string(given) + "\n";
        break;
      }
    }
    Print(complaint, stderr);
    Print(kUsage, stderr);
    return 2;
  }
  return crustora::main::RunOnThisSystem();
}
