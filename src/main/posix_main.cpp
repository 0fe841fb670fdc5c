// The utility on a POSIX host: the terminal stands in for message boxes.

#include <csignal>

#include "main/run.h"

int main() {
  // A reader of the boxes that went away must not end the run early: the exit
  // code is 0 on every path.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // Nor a limit on the size of files (ulimit -f): a write past it fails
  // (EFBIG) as any failed write does, instead of ending the process.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  return crustora::main::RunOnThisSystem();
}
