// The utility on a POSIX host: the terminal stands in for message boxes.

#include <csignal>

#include "main/run.h"

int main() {
  // A reader of the boxes that went away must not end the run early: the exit
  // code is 0 on every path.
  (void)std::signal(SIGPIPE, SIG_IGN);
  return crustora::main::RunOnThisSystem();
}
